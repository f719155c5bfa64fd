/* The runtime probe made at module load: which encoder types this machine can offer. */
#pragma once

#include "qsv-runtime.h"

enum qsv_probe_result {
	QSV_PROBE_NONE,   /* no runtime answers: register nothing */
	QSV_PROBE_MEMORY, /* Direct3D 9 only: the memory type */
	QSV_PROBE_BOTH,   /* Direct3D 11: the memory type and the texture type */
};

/* Opens and closes a probe session through `runtime` (null: no runtime). */
enum qsv_probe_result qsv_probe(const struct qsv_runtime *runtime);
