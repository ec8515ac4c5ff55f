#pragma once

class QWidget;

// Interrupt, terminate and hang-up close the window as its close button does:
// running tools are stopped, their working files removed, then the program
// ends. Returns false when the handlers could not be installed.
bool CloseOnStopSignals(QWidget &window);
