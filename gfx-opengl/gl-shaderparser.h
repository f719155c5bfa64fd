/* Translation of one shader text of the effect language into a GLSL 330 text.
 *
 * The shader parser reads the text; the translator writes the globals, the stage's inputs
 * and outputs as flat in/out variables, the structures, every function (with types and
 * intrinsics rewritten and texture methods turned into GLSL calls) and a GLSL main that
 * copies the inputs into the effect's entry function and its result into the outputs.
 * Inputs and outputs end up named by position ("_input_attrib0", "_vertex_shader_attrib1",
 * "_pixel_shader_attrib0"), so that a vertex shader's outputs meet the pixel shader's
 * inputs of the same structure.  One translator per shader creation, on one thread. */
#pragma once

#include "graphics/shader-parser.h"
#include "util/darray.h"
#include "util/dstr.h"

#include "gl-subsystem.h"

ZUB_EXTERN_C_BEGIN

/* One input or output of the stage. */
struct glsl_attrib {
	struct dstr name;    /* the flattened name, then the final GLSL name */
	const char *mapping; /* the effect semantic, borrowed from the parse; may be null */
	bool input;
};

struct glsl_translator {
	enum gs_shader_kind type;
	const char *input_prefix;
	const char *output_prefix;
	struct shader_parser parser;
	struct dstr glsl;
	unsigned int sincos_counter;
	DARRAY(struct glsl_attrib) attribs;
};

/* Prepares a translator for a vertex or pixel shader. */
void glsl_translator_init(struct glsl_translator *gt, enum gs_shader_kind type);
/* Frees the attribute names and list, the text and the parser state. */
void glsl_translator_free(struct glsl_translator *gt);

/* Parses the effect text (file names it in messages, may be null) and builds the GLSL text;
 * false when the parse failed or the text has no function "main".  Parser messages are
 * logged as warnings either way. */
bool glsl_translate(struct glsl_translator *gt, const char *shader, const char *file);

/* Writes the whole text from a finished parse and names the inputs and outputs. */
bool glsl_build(struct glsl_translator *gt);

ZUB_EXTERN_C_END
