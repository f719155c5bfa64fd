/* splicing_json_data: builds one command for the vote companion as compact JSON, starting
 * from the template {"Message.Control.data": {}} and adding the command's "type" and its
 * numbers.  One builder per command, used by one thread:
 *   construct, Parse(), SetString("type", name), SetControlNumber(key, n) for each
 *   number, Print(), send the text, free() it, destroy the builder. */
#pragma once

#include <cjson/cJSON.h>

class splicing_json_data
{
      public:
	splicing_json_data();
	/* Deletes the tree, if any. */
	~splicing_json_data();
	splicing_json_data(const splicing_json_data &) = delete;
	splicing_json_data &operator=(const splicing_json_data &) = delete;

	/* Parses the template into the tree unless a tree exists already (a second call
	 * keeps the tree and its members).  True when a tree exists afterwards; false only
	 * when memory ran out. */
	bool Parse();

	/* Sets a text member of the top level: a member of that name (letter case ignored)
	 * is removed, then the new one goes at the end.  Nothing without a tree. */
	void SetString(const char *key, const char *text);

	/* Sets a number member inside "Message.Control.data" the same way.  Nothing without a
	 * tree or when that member is missing. */
	void SetControlNumber(const char *key, int number);

	/* The tree without white space, in a buffer the caller frees with free(); null
	 * before Parse() or when memory ran out. */
	char *Print() const;

      private:
	const char *json_template;
	cJSON *root = nullptr;
};
