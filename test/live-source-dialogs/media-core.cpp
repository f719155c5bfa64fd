/* The program's core with the media module, for the dialogs that grab pictures. */
#include "media-core.h"

#include "dialogs-core.h"
#include "peer-process.h"

namespace
{

// Runs the core with the media module for the whole program and makes clips with ffmpeg.
QTemporaryDir *root = nullptr;

class MediaCore : public ::testing::Environment
{
      public:
	void SetUp() override
	{
		root = new QTemporaryDir;
		// Before the core starts, so that it finds no X display in the environment.
		unsetenv("DISPLAY");
		StartDialogsCore(*root, "ffmpeg-media");
	}

	void TearDown() override
	{
		StopDialogsCore();
		delete root;
		root = nullptr;
	}
};

::testing::Environment *const media_core = ::testing::AddGlobalTestEnvironment(new MediaCore);

} // namespace

const std::string &media_core_root()
{
	// Copied on the first call, which must come after SetUp has set root; later calls return the
	// same string.
	static const std::string path = root->path().toStdString();
	return path;
}

bool make_clip(const std::string &folder, const std::vector<std::string> &args,
	       const std::string &name)
{
	std::vector<std::string> all = {"ffmpeg", "-v", "error", "-y"};
	all.insert(all.end(), args.begin(), args.end());
	// ffmpeg takes the options before a file name as that file's, so the output comes last.
	all.push_back(folder + "/" + name);
	return peer::run(all).ok();
}
