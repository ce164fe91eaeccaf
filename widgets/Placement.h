#pragma once
// Where a window appears: the office's windows open in the middle of the screen
// (there may be no window manager to place them).

class QWidget;

// Moves the window to the middle of the primary screen, keeping its size.
void centerOnScreen(QWidget *window);
