// Dynamic-string operations that take text references.
#include "dstr.h"
#include "lexer.h"

// Passes a text reference's pointer and length to the counted string operations: copying replaces
// the target, appending extends it, and initializing ignores its previous contents.
void dstr_copy_strref(struct dstr *dst, const struct strref *src)
{
	dstr_ncopy(dst, src->array, src->len);
}

void dstr_init_copy_strref(struct dstr *dst, const struct strref *src)
{
	dstr_init(dst);
	if (src->len)
		dstr_ncopy(dst, src->array, src->len);
}

void dstr_cat_strref(struct dstr *dst, const struct strref *str)
{
	if (!str->array || !*str->array || !str->len)
		return;
	dstr_ncat(dst, str->array, str->len);
}
