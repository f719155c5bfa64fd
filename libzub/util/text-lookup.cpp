// Locale text lookup: the locale file reader and the case-insensitive radix tree.
#include "text-lookup.h"
#include "bmem.h"
#include "dstr.h"
#include "lexer.h"
#include "platform.h"

#include <cstdio>

// Reads locale files into a radix tree and answers key look-ups from it. Text flows from
// text_lookup_add through parse_text, which cuts lines into tokens with get_token, to store_entry,
// which copies key and value into a leaf and hands it to tree_add. Siblings in the tree never
// begin with the same character, ignoring ASCII case; both insertion and text_lookup_getstr rely
// on this to follow a single path without backtracking. Nodes own their leaves, and
// text_lookup_destroy frees the whole tree.
struct text_leaf {
	char *key;
	char *value;
};

struct text_node {
	struct dstr str; // the part of the key this node adds to its parent's
	struct text_node *first_subnode;
	// Null on a node that exists only because keys branch below it.
	struct text_leaf *leaf;
	struct text_node *next;
};

struct text_lookup {
	struct text_node *top;
};

namespace {

// Changes only A to Z, whatever the locale, so the bytes of multibyte UTF-8 characters must match
// exactly.
inline char fold(char ch)
{
	return (ch >= 'A' && ch <= 'Z') ? (char)(ch - 'A' + 'a') : ch;
}

void leaf_destroy(struct text_leaf *leaf)
{
	if (!leaf)
		return;
	bfree(leaf->key);
	bfree(leaf->value);
	bfree(leaf);
}

void node_destroy(struct text_node *node)
{
	// Recursion goes down a level while the loop walks the siblings; next is read first because
	// bfree ends the node.
	while (node) {
		struct text_node *next = node->next;
		node_destroy(node->first_subnode);
		dstr_free(&node->str);
		leaf_destroy(node->leaf);
		bfree(node);
		node = next;
	}
}

// Copies the fragment and takes over leaf, which may be null.
struct text_node *new_node(const char *fragment, size_t len, struct text_leaf *leaf)
{
	auto *node = static_cast<struct text_node *>(bzalloc(sizeof(struct text_node)));
	dstr_ncopy(&node->str, fragment, len);
	node->leaf = leaf;
	return node;
}

// Children are matched on their first character without regard to case, the same rule
// the look-up uses, so every key stays reachable whatever the case of earlier keys.
struct text_node *find_child(struct text_node *node, char first)
{
	for (struct text_node *child = node->first_subnode; child; child = child->next) {
		if (child->str.len && fold(child->str.array[0]) == fold(first))
			return child;
	}
	return NULL;
}

// True when the whole fragment matches the start of key.
bool fragment_matches(const struct dstr *fragment, const char *key)
{
	// An empty fragment would match without consuming any of the key, and the look-up would never
	// advance.
	if (!fragment->len)
		return false;
	for (size_t i = 0; i < fragment->len; i++) {
		if (!key[i] || fold(fragment->array[i]) != fold(key[i]))
			return false;
	}
	return true;
}

void add_to_head(struct text_node *parent, struct text_node *child)
{
	child->next = parent->first_subnode;
	parent->first_subnode = child;
}

void set_leaf(struct text_node *node, struct text_leaf *leaf)
{
	leaf_destroy(node->leaf);
	node->leaf = leaf;
}

void tree_add(struct text_node *root, struct text_leaf *leaf)
{
	struct text_node *node = root;
	const char *p = leaf->key;

	for (;;) {
		struct text_node *child = find_child(node, *p);
		if (!child) {
			add_to_head(node, new_node(p, strlen(p), leaf));
			return;
		}

		// i ends up at least 1, since find_child already matched the first character.
		size_t i = 0;
		while (i < child->str.len && p[i] && fold(child->str.array[i]) == fold(p[i]))
			i++;

		if (i == child->str.len) {
			p += i;
			if (!*p) {
				set_leaf(child, leaf);
				return;
			}
			node = child;
			continue;
		}

		// The key leaves the fragment midway, so the node is split. With "Basic.Main" stored,
		// adding "Basic.Menu" gives i = 7: the child shrinks to "Basic.M" and gets the children
		// "ain" and "enu". The tail must be copied, with its leaf and children, before the child
		// is cut.
		struct text_node *rest =
			new_node(child->str.array + i, child->str.len - i, child->leaf);
		rest->first_subnode = child->first_subnode;
		child->first_subnode = rest;
		child->leaf = NULL;
		dstr_set_length(&child->str, i);

		p += i;
		// The new key may end at the split: "Basic" added over "Basic.Main" puts its leaf on the
		// shortened node, above ".Main".
		if (!*p)
			child->leaf = leaf;
		else
			add_to_head(child, new_node(p, strlen(p), leaf));
		return;
	}
}

struct lookup_token {
	struct strref str;
	bool quoted;
};

inline bool is_plain(const struct lookup_token *t, char ch)
{
	// Quoted text never counts as a separator, so a value of "=" in quotes stays a value.
	return !t->quoted && t->str.len == 1 && *t->str.array == ch;
}

void skip_comment(struct lexer *lex)
{
	// Stops before the newline, which parse_text still needs to see as the end of the line.
	while (*lex->offset && *lex->offset != '\n')
		lex->offset++;
}

void read_quoted(struct lexer *lex, struct lookup_token *token)
{
	const char *start = lex->offset; // just past the opening quote
	const char *p = start;
	while (*p && *p != '\n' && *p != '"') {
		// Steps over an escaped character so that \" does not end the value; the backslash stays
		// in the token until store_entry replaces it.
		if (*p == '\\' && p[1] && p[1] != '\n')
			p++;
		p++;
	}
	strref_set(&token->str, start, (size_t)(p - start));
	token->quoted = true;
	lex->offset = *p == '"' ? p + 1 : p;
}

// The next token of a locale file: a blank, "=", a quoted value (which may be empty) or
// a run of other characters.  False only at the end of the text.
bool get_token(struct lexer *lex, struct lookup_token *token)
{
	struct base_token t;
	strref_clear(&token->str);
	token->quoted = false;

	while (lexer_getbasetoken(lex, &t, false)) {
		const char ch = *t.text.array;
		const bool separator = t.type == BASE_TOKEN_WHITESPACE || ch == '=' || ch == '#';

		if (token->str.array) {
			if (separator) {
				// Rewinds so the next call returns the separator: "Key=abc" gives "Key", "=" and
				// "abc" in three calls.
				lex->offset = t.text.array;
				return true;
			}
			strref_add(&token->str, &t.text);
			continue;
		}

		if (ch == '#') {
			skip_comment(lex);
			continue;
		}
		if (ch == '"') {
			read_quoted(lex, token);
			return true;
		}
		token->str = t.text;
		if (separator)
			return true;
	}
	return token->str.array != NULL;
}

void store_entry(struct text_node *root, const struct lookup_token *key,
		 const struct lookup_token *value)
{
	if (!key->str.len)
		return; // an empty key would shadow every key below the root

	struct dstr val;
	dstr_init(&val);
	dstr_ncopy(&val, value->str.array, value->str.len);
	dstr_replace(&val, "\\n", "\n");
	dstr_replace(&val, "\\t", "\t");
	dstr_replace(&val, "\\r", "\r");
	dstr_replace(&val, "\\\"", "\"");

	auto *leaf = static_cast<struct text_leaf *>(bmalloc(sizeof(struct text_leaf)));
	leaf->key = bstrdup_n(key->str.array, key->str.len);
	// val's buffer passes to the leaf, hence no dstr_free; an empty value becomes "" so that a
	// found text is never null.
	leaf->value = val.array ? val.array : bstrdup("");
	tree_add(root, leaf);
}

void parse_text(struct text_node *root, char *text)
{
	// Leaves '\n' as the one line-end character the tests below compare with; text is modified in
	// place.
	for (char *p = text; *p; p++) {
		if (*p == '\r')
			*p = ' ';
	}

	struct lexer lex;
	lexer_init(&lex);
	lexer_start_move(&lex, text);

	struct lookup_token key, value;
	while (get_token(&lex, &key)) {
		if (is_plain(&key, '\n'))
			continue;
		if (!get_token(&lex, &value))
			break;
		if (is_plain(&value, '\n'))
			continue;
		if (is_plain(&value, '=')) {
			if (!get_token(&lex, &value))
				break;
			// "Key=" with nothing after it stores no entry, so an earlier file's text stays, while
			// Key="" stores an empty text.
			if (is_plain(&value, '\n'))
				continue;
		}

		store_entry(root, &key, &value);

		struct lookup_token rest;
		// Drops whatever follows the value on its line; an unquoted value therefore ends at its
		// first blank.
		while (get_token(&lex, &rest)) {
			if (is_plain(&rest, '\n'))
				break;
		}
	}

	lexer_free(&lex);
}

} // namespace

text_lookup_t *text_lookup_create(const char *path)
{
	auto *lookup = static_cast<text_lookup_t *>(bzalloc(sizeof(struct text_lookup)));
	if (!text_lookup_add(lookup, path)) {
		bfree(lookup);
		return NULL;
	}
	return lookup;
}

bool text_lookup_add(text_lookup_t *lookup, const char *path)
{
	if (!lookup)
		return false;

	FILE *file = os_fopen(path, "rb");
	if (!file)
		return false;
	char *text = NULL;
	os_fread_utf8(file, &text);
	fclose(file);
	if (!text)
		return false;

	// The root is made only after a successful read, so text_lookup_create can free a failed
	// lookup with a plain bfree.
	if (!lookup->top)
		lookup->top = static_cast<struct text_node *>(bzalloc(sizeof(struct text_node)));
	parse_text(lookup->top, text);
	return true;
}

void text_lookup_destroy(text_lookup_t *lookup)
{
	if (!lookup)
		return;
	node_destroy(lookup->top);
	bfree(lookup);
}

bool text_lookup_getstr(text_lookup_t *lookup, const char *key, const char **out)
{
	if (!lookup || !lookup->top || !key)
		return false;

	struct text_node *node = lookup->top;
	const char *p = key;
	while (*p) {
		struct text_node *found = NULL;
		for (struct text_node *child = node->first_subnode; child; child = child->next) {
			if (fragment_matches(&child->str, p)) {
				found = child;
				break;
			}
		}
		if (!found)
			return false;
		p += found->str.len;
		node = found;
	}

	// Rejects the empty key, which never leaves the root, and a key ending on a branching node,
	// such as "Basic.M" in the split above.
	if (node == lookup->top || !node->leaf)
		return false;
	*out = node->leaf->value;
	return true;
}
