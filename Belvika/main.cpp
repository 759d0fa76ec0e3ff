#include "Belvika.h"

int main(int argc, char **argv)
{
    return runBelvika(argc, argv);
}
