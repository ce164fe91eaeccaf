// vexprint, the print helper: started by vexlot with a switch and a record
// number, it reads the same settings file, opens its own connection and prints.
#include "PrintStart.h"

int main(int argc, char **argv)
{
    return vexprint::runVexprint(argc, argv);
}
