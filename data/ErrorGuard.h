#pragma once
// The general error handler: every handler of a clerk's action runs through
// guarded(). A database or conversion error ends the action and is shown with
// its own text; what was already done stays done (except inside a transaction).

#include <functional>

class Ui;

// Runs fn; returns false when it ended with an error, which was shown through ui.
bool guarded(Ui &ui, const std::function<void()> &fn);
