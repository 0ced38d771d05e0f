#pragma once
// What assistive technology (through Qt's AT-SPI bridge) reads of the controls the program paints itself:
// the segmented gauge, the gradient button, the link label, the credits, the message line and the status
// bar's panels. Pictures and gradients that only decorate are left out of the tree.

// Registers the interfaces with Qt once; later calls do nothing. Needs the application object.
void InstallAccessibility();
