/* The source parameter records and helpers in one include: every live source kind the
 * host adds (camera, captures, picture, slide show, text, media) made, written and read
 * from a plain record, with unique names and the types' choice lists. */
#pragma once

#include "camera-source-param.h"
#include "capture-source-params.h"
#include "media-source-param.h"
#include "names-and-lists.h"
#include "picture-source-params.h"
#include "source-param-types.h"
#include "text-source-param.h"
