// The option dialogs of the main menu.
#include "mainUnit.h"

void TK418window::RunOptionDialog(TK418MenuCommand command) { (void)command; }
