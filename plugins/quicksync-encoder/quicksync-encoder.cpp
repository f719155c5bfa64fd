/* Entry of the QuickSync module: probes the runtime and registers the encoder types it can
 * serve; with no usable runtime the module loads and registers nothing. */
#include "qsv-probe.h"
#include "zub-qsv.h"

#include "zub-module.h"

ZUB_DECLARE_MODULE()
ZUB_MODULE_USE_DEFAULT_LOCALE("en-US")

const char *zub_module_description(void)
{
	return "Intel Quick Sync Video H.264 encoder support for Windows";
}

bool zub_module_load(void)
{
	switch (qsv_probe(qsv_runtime_bind())) {
	case QSV_PROBE_BOTH:
		zub_register_encoder(&qsv_soft_encoder_info);
		zub_register_encoder(&qsv_texture_encoder_info);
		break;
	case QSV_PROBE_MEMORY:
		zub_register_encoder(&qsv_soft_encoder_info);
		break;
	case QSV_PROBE_NONE:
		break;
	}
	return true;
}
