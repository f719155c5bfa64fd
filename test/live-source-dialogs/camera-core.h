/* The core started once for the camera dialog tests on the built OpenGL module with the
 * filter module (the real "chroma_key_filter") and the test camera type of the parameter
 * record tests; cameras made from a record and removed at the end of each test. */
#pragma once

#include "camera-source-param.h"

#include <gtest/gtest.h>

#include <vector>

/* The camera's chroma key filter (a new reference), null when it has none. */
zub_source_t *ChromaKeyFilterOf(zub_source_t *camera);

class CameraDialogTest : public ::testing::Test
{
      protected:
	void TearDown() override;
	/* A camera made from the record; the test holds the returned reference. */
	zub_source_t *MakeCamera(CameraSourceParam param);
	/* The filter's settings value, read after the graphics thread ran. */
	static long long FilterInt(zub_source_t *camera, const char *key);

	std::vector<zub_source_t *> cameras;
};
