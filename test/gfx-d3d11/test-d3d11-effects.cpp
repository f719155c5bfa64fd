/* HLSL of every pass of every shipped effect file: the core's effect compiler writes each
 * pass's texts (in a helper program, over the recording backend), the translator turns
 * them into HLSL, which must match the saved golden files and be read by glslang's HLSL
 * front end.  Two constructs that glslang refuses are expected refusals, named here; any
 * other refusal fails.  Set TAVI_UPDATE_GOLDEN=1 to rewrite the golden files. */
#include "d3d11-fixture.h"
#include "d3d11-shaderprocessor.h"
#include "glslang-check.h"
#include "peer-process.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace
{

std::string read_file(const std::string &path)
{
	std::ifstream in(path, std::ios::binary);
	std::stringstream ss;
	ss << in.rdbuf();
	return ss.str();
}

std::vector<std::string> list(const std::string &dir)
{
	std::vector<std::string> names;
	if (DIR *d = opendir(dir.c_str())) {
		while (dirent *e = readdir(d))
			if (e->d_name[0] != '.')
				names.push_back(e->d_name);
		closedir(d);
	}
	std::sort(names.begin(), names.end());
	return names;
}

bool is_dir(const std::string &path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

/* Every .effect file under dir, labelled prefix_<path with '_' for '/'>, except the pieces
 * that other effects of the folder include. */
void effects_under(const std::string &dir, const std::string &prefix,
		   std::vector<std::pair<std::string, std::string>> &out)
{
	static const std::regex include(R"re(#include\s+"([^"]+)")re");
	std::vector<std::string> included;
	for (const std::string &name : list(dir)) {
		const std::string text = read_file(dir + "/" + name);
		for (std::sregex_iterator m(text.begin(), text.end(), include), end; m != end; ++m)
			included.push_back((*m)[1]);
	}
	for (const std::string &name : list(dir)) {
		const std::string path = dir + "/" + name;
		if (is_dir(path))
			effects_under(path, prefix + "_" + name, out);
		else if (name.size() > 7 && name.compare(name.size() - 7, 7, ".effect") == 0 &&
			 std::find(included.begin(), included.end(), name) == included.end())
			out.emplace_back(prefix + "_" + name.substr(0, name.size() - 7), path);
	}
}

/* Why glslang may refuse a shipped text: a parameter called "line" (a keyword of its
 * geometry stage) or a BorderColor in a sampler block.  Whether the platform's compiler
 * takes them cannot be checked here; "" when neither is in the text. */
std::string expected_refusal(const std::string &hlsl)
{
	static const std::regex line_param(R"([(,]\s*(in\s+|out\s+|inout\s+)?\w+\s+line\s*[,)])");
	if (hlsl.find("BorderColor") != std::string::npos)
		return "BorderColor in a sampler block";
	if (std::regex_search(hlsl, line_param))
		return "line as a parameter name";
	return "";
}

struct d3d11_effects : d3d11_device_test {
};

} // namespace

TEST_F(d3d11_effects, EveryPassOfEveryShippedEffect)
{
	std::vector<std::pair<std::string, std::string>> effects;
	effects_under(std::string(TAVI_SOURCE_DIR) + "/data/libzub", "libzub", effects);
	for (const std::string &plugin : list(std::string(TAVI_SOURCE_DIR) + "/plugins")) {
		const std::string data = std::string(TAVI_SOURCE_DIR) + "/plugins/" + plugin + "/data";
		if (is_dir(data))
			effects_under(data, plugin, effects);
	}
	ASSERT_GT(effects.size(), 20u);

	char folder[] = "/tmp/tavi-d3d11-effects-XXXXXX";
	ASSERT_NE(mkdtemp(folder), nullptr);
	std::vector<std::string> args = {TAVI_EFFECT_TEXTS, TAVI_RECORDING_BACKEND, folder};
	for (const auto &e : effects) {
		args.push_back(e.first);
		args.push_back(e.second);
	}
	EXPECT_EQ(peer::run(args, 120000).exit_status, 0) << "every shipped effect compiles";

	const bool update = getenv("TAVI_UPDATE_GOLDEN") != nullptr;
	const std::string golden_dir = std::string(TAVI_D3D11_GOLDEN_DIR) + "/hlsl/effects";
	std::map<std::string, int> refusals;
	int texts = 0, accepted = 0, rect = 0;
	for (const std::string &name : list(folder)) {
		const std::string path = std::string(folder) + "/" + name;
		const bool vertex = name.find(".vert.") != std::string::npos;
		const std::string text = read_file(path);
		unlink(path.c_str());
		texts++;
		std::string hlsl, error;
		try {
			ShaderProcessor processor(device);
			processor.Process(text.c_str(), name.c_str());
			hlsl = processor.BuildString();
		} catch (const char *message) {
			error = message;
		} catch (const HRError &e) {
			error = e.str;
		}
		if (error == "texture_rect is not supported in D3D") {
			rect++;
			continue;
		}
		ASSERT_EQ(error, "") << name;
		const std::string golden =
		    golden_dir + "/" + name.substr(0, name.size() - 7) + ".hlsl";
		if (update)
			std::ofstream(golden, std::ios::binary) << hlsl;
		EXPECT_EQ(hlsl, read_file(golden)) << name;
		if (glslang_accepts(golden, vertex) == 0) {
			accepted++;
			continue;
		}
		const std::string reason = expected_refusal(hlsl);
		EXPECT_NE(reason, "") << "glslang refuses " << golden << " for no known reason";
		refusals[reason]++;
	}
	rmdir(folder);
	RecordProperty("texts", texts);
	std::string summary = std::to_string(texts) + " texts, " + std::to_string(accepted) +
			      " read by glslang, " + std::to_string(rect) + " with texture_rect";
	for (const auto &r : refusals)
		summary += ", " + std::to_string(r.second) + " refused (" + r.first + ")";
	std::cout << summary << std::endl;
	EXPECT_EQ(rect, 1) << summary;
	EXPECT_GT(accepted, 0) << summary;
}
