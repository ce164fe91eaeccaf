#pragma once
class QApplication;
// The office's own look: Fusion with the house colours. If it cannot be
// applied, the program goes on with the platform's look and says nothing.
void applyHouseStyle(QApplication &app);
