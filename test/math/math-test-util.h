// Comparison helpers for the math tests: values within the library's EPSILON match.
#pragma once

#include <gtest/gtest.h>
#include "graphics/vec3.h"
#include "graphics/vec4.h"
#include "graphics/quat.h"
#include "graphics/matrix4.h"

// Compares vectors and matrices with expected numbers element by element, and builds matrices from
// plain lists. The comparisons return an AssertionResult, so a failing EXPECT_TRUE prints the
// values compared. Passing 0 as eps asks for an exact match, and Near3 leaves a vec3's w out.
inline ::testing::AssertionResult Near3(const vec3 &a, float x, float y, float z,
					float eps = EPSILON)
{
	if (close_float(a.x, x, eps) && close_float(a.y, y, eps) && close_float(a.z, z, eps))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") != ("
					     << x << ", " << y << ", " << z << ")";
}

inline ::testing::AssertionResult Near4(const float *a, float x, float y, float z, float w,
					float eps = EPSILON)
{
	if (close_float(a[0], x, eps) && close_float(a[1], y, eps) && close_float(a[2], z, eps) &&
	    close_float(a[3], w, eps))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure()
	       << "(" << a[0] << ", " << a[1] << ", " << a[2] << ", " << a[3] << ") != (" << x
	       << ", " << y << ", " << z << ", " << w << ")";
}

inline ::testing::AssertionResult NearM4(const matrix4 &a, const matrix4 &b, float eps = EPSILON)
{
	// Walks the rows x, y, z and t as one array: i = 14 is row 3, column 2, the z of t.
	for (int i = 0; i < 16; i++) {
		const float *ra = (&a.x)[i / 4].ptr, *rb = (&b.x)[i / 4].ptr;
		if (!close_float(ra[i % 4], rb[i % 4], eps))
			return ::testing::AssertionFailure()
			       << "element [" << i / 4 << "][" << i % 4 << "]: " << ra[i % 4]
			       << " != " << rb[i % 4];
	}
	return ::testing::AssertionSuccess();
}

// Fills row by row, so the last four values become t, the translation. The list must hold 16
// values.
inline matrix4 MakeM4(std::initializer_list<float> v)
{
	matrix4 m;
	auto it = v.begin();
	for (int r = 0; r < 4; r++)
		for (int c = 0; c < 4; c++)
			(&m.x)[r].ptr[c] = *it++;
	return m;
}
