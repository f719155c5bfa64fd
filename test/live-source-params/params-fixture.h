/* The core started once for the program on the built OpenGL module (headless Mesa), with
 * the real filter, picture, text, media and transition modules loaded from the build tree
 * and the test source types registered; a fixture that removes every source a test made;
 * and small readers of what the helpers wrote. */
#pragma once

#include "zub.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

struct SourceRef {
	void operator()(zub_source_t *s) const { zub_source_release(s); }
};
struct DataRef {
	void operator()(zub_data_t *d) const { zub_data_release(d); }
};
using Source = std::unique_ptr<zub_source_t, SourceRef>;
using Data = std::unique_ptr<zub_data_t, DataRef>;

/* The source's settings (a new reference). */
inline Data settings_of(zub_source_t *source)
{
	return Data(zub_source_get_settings(source));
}

/* The source's filter of that name, null when none. */
inline Source filter_named(zub_source_t *source, const char *name)
{
	return Source(zub_source_get_filter_by_name(source, name));
}

/* Lets the graphics thread run a few whole cycles, so deferred updates are in. */
void settle(int cycles = 3);

/* A fresh folder under /tmp, removed with the object. */
struct TempDir {
	std::string path;
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
};

class ParamsTest : public ::testing::Test
{
      protected:
	void TearDown() override;
};
