/* Registration of the GDI+-design text source: "text_gdiplus" in version 0, then in
 * version 2 (the same record with its own defaults, offered for new sources). */
#pragma once

void text_gdiplus_register(void);
