/* A shared object with none of the module entry points. */
int fixture_nothing_here(void) {
  return 42;
}
