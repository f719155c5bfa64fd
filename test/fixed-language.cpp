/* Linked into every GoogleTest program: the program starts in the same language whatever the
 * desktop of the machine running it uses.  The windows follow the system's preferred
 * languages and the tests read the texts of the default catalogue, so a developer working
 * in Chinese (or any other language) would otherwise see those tests fail.  A test of
 * another language chooses it itself, later; the programs a test starts inherit this. */
#include <cstdlib>

namespace
{

struct FixedLanguage {
	FixedLanguage()
	{
		setenv("LANG", "C.UTF-8", 1);
		unsetenv("LANGUAGE");
		unsetenv("LC_ALL");
		unsetenv("LC_MESSAGES");
	}
} fixed_language;

} // namespace
