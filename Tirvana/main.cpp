#include "Tirvana.h"

int main(int argc, char **argv)
{
    return runTirvana(argc, argv);
}
