// The identifiers of the resources the window's programs carry, shared by the resource scripts
// and the code that loads them.
#pragma once

// The program's icon (an .ico), shown by the window's title bar and task button.
#define PUENTIA_ICONO 1
