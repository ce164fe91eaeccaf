#pragma once
// Program start of vexlot: style, settings, the one connection, main window.
int runVexlot(int argc, char **argv);
