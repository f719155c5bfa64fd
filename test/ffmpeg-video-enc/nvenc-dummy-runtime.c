/* A library that stands for NVIDIA's encode runtime in the module's load-time check: it
 * only has to load. */
int nvenc_dummy_runtime_marker(void)
{
	return 1;
}
