/* A library that is no module: it exports nothing the core looks for. */
__attribute__((visibility("default"))) int plain_value(void)
{
	return 7;
}
