/* Shared pieces of the scene-transitions tests: a fresh core per test with the module
 * loaded from the build tree and a graphics context on the built OpenGL module (headless
 * Mesa) entered on the test thread, solid colour blocks, and a read-back of a transition
 * drawn at a chosen manual position. */
#pragma once

#include "zub-source-internal.h"
#include "log-capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#define T_COLOR "st_color"

const uint32_t RED = 0xff0000ff, BLUE = 0xffff0000, GREEN = 0xff00ff00, WHITE = 0xffffffff,
	       BLACK = 0xff000000, CLEAR = 0x00000000;

struct Rgba {
	int r, g, b, a;
};

class SceneTransitionsTest : public ::testing::Test
{
      protected:
	void SetUp() override;
	void TearDown() override;

	/* A public colour block of w x h (0xAABBGGRR); the caller releases it.  Colour
	 * columns: `right` fills the columns from `split` on. */
	static zub_source_t *color(const char *name, uint32_t w, uint32_t h, uint32_t rgba,
				   uint32_t right = 0, uint32_t split = 0);
	/* A transition of the module; settings JSON may be null. */
	static zub_source_t *transition(const char *id, const char *json = nullptr);

	/* Ticks the transition and draws it into a black size x size target. */
	std::vector<Rgba> render(zub_source_t *tr, int size = 32);
	/* Starts a manual switch from a to b and draws it at progress t. */
	std::vector<Rgba> picture_at(zub_source_t *tr, zub_source_t *a, zub_source_t *b, float t,
				     int size = 32);

	zub_module_t *module = nullptr;
	graphics_t *graphics = nullptr;
	gs_texture_t *target = nullptr;
	LogCapture log;
};

inline Rgba px(const std::vector<Rgba> &p, int x, int y, int size = 32)
{
	return p.empty() ? Rgba{-1, -1, -1, -1} : p[y * size + x];
}

/* Whether c is within tol of the colour rgb (0xBBGGRR). */
bool near(const Rgba &c, uint32_t rgb, int tol = 3);
std::string str(const Rgba &c);
