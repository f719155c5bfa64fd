/* Decoder entry points shared by the AMF0 and AMF3 decoders: they carry the nesting
 * depth so that deeply nested outside data fails instead of exhausting the stack. */
#pragma once

#include "amf.h"

int amf0_decode_prop(AMFProp *prop, const char *data, int len, bool names, int depth);
int amf0_decode_object(AMFObj *obj, const char *data, int len, bool names, int depth);
int amf3_decode_prop(AMFProp *prop, const char *data, int len, bool names, int depth);
int amf3_decode_object(AMFObj *obj, const char *data, int len, bool marker, int depth);

/* Sets prop to an empty, invalid value. */
void amf_prop_reset(AMFProp *prop);
