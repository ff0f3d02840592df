// Never run: a binary that imports what deliverables must not, so the import
// check shows it catches a violation.
#include <signal.h>
#include <stdlib.h>

int main(int argc, char **)
{
    if (argc > 99) {
        kill(1, 0);
        return system("true");
    }
    return 0;
}
