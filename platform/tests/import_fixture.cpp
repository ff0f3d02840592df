// A binary that imports what deliverables must not, so the import check
// shows it catches a violation. It only takes the functions' addresses: it
// never calls them, whatever it is run with.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

int main() {
  void* volatile imported[] = {(void*)&system, (void*)&kill};
  printf("%d\n", imported[0] != nullptr && imported[1] != nullptr);
  return 0;
}
