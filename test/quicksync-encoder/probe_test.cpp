/* The runtime seam and the probe made at module load: Debian's dispatcher on this machine
 * answers no Direct3D implementation, the stand-in runtime answers as scripted. */
#include "mfx-standin.h"
#include "qsv-probe.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
class RuntimeProbe : public ::testing::Test
{
      protected:
	void TearDown() override
	{
		unsetenv("TAVI_QSV_RUNTIME");
		qsv_runtime_unbind();
		mfx_standin_reset();
	}
	const struct qsv_runtime *bind_standin()
	{
		setenv("TAVI_QSV_RUNTIME", TAVI_MFX_STANDIN, 1);
		// Drops a binding made under another value of the variable, which the bind below could
		// otherwise hand back.
		qsv_runtime_unbind();
		return qsv_runtime_bind();
	}
};

TEST_F(RuntimeProbe, DebiansDispatcherOffersNothingHere)
{
	unsetenv("TAVI_QSV_RUNTIME");
	qsv_runtime_unbind();
	EXPECT_EQ(qsv_probe(qsv_runtime_bind()), QSV_PROBE_NONE);
}

TEST_F(RuntimeProbe, MissingLibraryOffersNothing)
{
	setenv("TAVI_QSV_RUNTIME", "/nonexistent/libmfx.so", 1);
	qsv_runtime_unbind();
	EXPECT_EQ(qsv_runtime_bind(), nullptr);
	EXPECT_EQ(qsv_probe(nullptr), QSV_PROBE_NONE);
}

struct ProbeCase {
	bool d3d11, d3d9;
	enum qsv_probe_result expected;
};

class ProbeTable : public RuntimeProbe, public ::testing::WithParamInterface<ProbeCase>
{
};

TEST_P(ProbeTable, TypesFollowTheImplementations)
{
	const struct qsv_runtime *runtime = bind_standin();
	ASSERT_NE(runtime, nullptr);
	// The first flag scripts Direct3D 11, the second Direct3D 9. With Direct3D 9 alone (false,
	// true) the probe offers the memory encoder without the texture one.
	mfx_standin_accept(GetParam().d3d11, GetParam().d3d9);
	EXPECT_EQ(qsv_probe(runtime), GetParam().expected);
	EXPECT_EQ(mfx_standin_live_sessions(), 0) << "the probe session is closed";
}

INSTANTIATE_TEST_SUITE_P(Implementations, ProbeTable,
			 ::testing::Values(ProbeCase{true, true, QSV_PROBE_BOTH},
					   ProbeCase{false, true, QSV_PROBE_MEMORY},
					   ProbeCase{false, false, QSV_PROBE_NONE}));
} // namespace
