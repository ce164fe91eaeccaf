/*
 * Starts the program by passing the command line to runVexlot, whose result becomes the process's
 * exit status.
 */
#include "Program.h"

int main(int argc, char **argv)
{
    return runVexlot(argc, argv);
}
