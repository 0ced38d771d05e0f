#pragma once

// The program's fixed start-up sequence, then the message loop until termination is requested.
// Needs the QApplication to exist; returns the program's exit code.
int StartUpAndRun();
