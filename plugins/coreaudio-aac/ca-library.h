/* The converter library the encoder runs on: found in the system search order or in the
 * two folders where its installers put it, with nine functions bound by name. */
#pragma once

#include "coreaudio-api.h"

/* The bound functions; all null while the library is not loaded. */
struct ca_functions {
	AudioConverterNew_t AudioConverterNew;
	AudioConverterDispose_t AudioConverterDispose;
	AudioConverterReset_t AudioConverterReset;
	AudioConverterGetProperty_t AudioConverterGetProperty;
	AudioConverterGetPropertyInfo_t AudioConverterGetPropertyInfo;
	AudioConverterSetProperty_t AudioConverterSetProperty;
	AudioConverterFillComplexBuffer_t AudioConverterFillComplexBuffer;
	AudioFormatGetProperty_t AudioFormatGetProperty;
	AudioFormatGetPropertyInfo_t AudioFormatGetPropertyInfo;
};

extern struct ca_functions ca;

/* Loads the library and binds every function; false (logged, nothing kept) when it is not
 * found or lacks a function.  Module load thread only. */
bool ca_library_load(void);
/* Clears the functions and frees the library. */
void ca_library_unload(void);
