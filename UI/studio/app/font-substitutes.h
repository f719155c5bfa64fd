/* The fonts the interface names that do not exist here, mapped to installed ones:
 * "Microsoft YaHei", "Microsoft YaHei UI" and "微软雅黑" to "Noto Sans CJK SC",
 * "consolas" to "DejaVu Sans Mono".  Installed once on the interface thread, after the
 * application object exists. */
#pragma once

void InstallFontSubstitutes();
