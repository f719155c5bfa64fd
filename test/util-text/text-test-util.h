// Helpers shared by the text-format tests: token dumps, scratch folders, log capture.
#pragma once

#include "util/base.h"
#include "util/cf-lexer.h"

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace texttest {

using TokenList = std::vector<std::pair<cf_token_type, std::string>>;

inline std::string ref_str(const strref &ref)
{
	return ref.array ? std::string(ref.array, ref.len) : std::string();
}

// Every token up to (not including) the end token.
inline TokenList dump(const cf_token *t)
{
	TokenList out;
	for (; t && t->type != CF_TOKEN_NONE; t++)
		out.emplace_back(t->type, ref_str(t->str));
	return out;
}

// Only the texts of tokens that are neither blanks nor line breaks.
inline std::vector<std::string> significant(const cf_token *t)
{
	std::vector<std::string> out;
	for (; t && t->type != CF_TOKEN_NONE; t++) {
		if (t->type != CF_TOKEN_SPACETAB && t->type != CF_TOKEN_NEWLINE)
			out.push_back(ref_str(t->str));
	}
	return out;
}

// A fresh folder under the test's working directory, removed again by the destructor.
class ScratchDir {
public:
	explicit ScratchDir(const std::string &name);
	~ScratchDir();
	std::string path(const std::string &file) const { return dir_ + "/" + file; }
	void write(const std::string &file, const std::string &content) const;
	std::string read(const std::string &file) const;
	bool exists(const std::string &file) const;
	const std::string &dir() const { return dir_; }

private:
	std::string dir_;
};

// Collects blog lines while alive.
class LogCapture {
public:
	LogCapture();
	~LogCapture();
	std::vector<std::pair<int, std::string>> lines;

private:
	log_handler_t old_handler_ = nullptr;
	void *old_param_ = nullptr;
};

} // namespace texttest
