#!/usr/bin/env python3
"""Fails when a relative link or image in a README.md (or a page under docs/) names a
file or folder that does not exist.  Links to other sites and anchors within a page are
not followed.  Usage: tools/check-readme-links.py [ROOT]"""
import os
import re
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..'))
# [text](target) and ![alt](target), the target up to a space or the closing bracket;
# inline code is left out first (a link shown as code is not a link).
LINK = re.compile(r'!?\[[^\]]*\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)')
CODE = re.compile(r'`[^`]*`')


def pages():
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith('.') and not d.startswith('build')]
        rel = os.path.relpath(folder, root)
        for name in files:
            if name == 'README.md' or (name.endswith('.md') and
                                       (rel == 'docs' or rel.startswith('docs' + os.sep))):
                yield os.path.join(folder, name)


broken = []
checked = 0
for page in sorted(pages()):
    in_fence = False
    with open(page, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            if line.lstrip().startswith('```'):
                in_fence = not in_fence
                continue
            if in_fence:
                continue
            for target in LINK.findall(CODE.sub('', line)):
                if re.match(r'^[a-z][a-z0-9+.-]*:', target) or target.startswith('#'):
                    continue
                path = target.split('#', 1)[0]
                if not path:
                    continue
                checked += 1
                full = os.path.normpath(os.path.join(os.path.dirname(page), path))
                if not full.startswith(root + os.sep) and full != root:
                    broken.append((page, number, target, 'outside the repository'))
                elif not os.path.exists(full):
                    broken.append((page, number, target, 'missing'))

for page, number, target, why in broken:
    print(f'{os.path.relpath(page, root)}:{number}: {target}: {why}')
if broken:
    sys.exit(1)
print(f'README links: {checked} relative links, all resolve')
