/*
 * Defines the document's shared plain globals, all starting at zero.
 */
#include "appstate/DocumentState.h"

int32_t InitialFaceCount = 0;
uint8_t ModifyDrawing = 0;
uint8_t AbortRequested = 0;
