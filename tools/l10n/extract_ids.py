#!/usr/bin/env python3
"""Extracts "IDS_" keys and their quoted texts from design documents.

Usage: extract_ids.py DOCUMENT... [--tsv OUT] [--report]

A text is taken when a quoted key is followed by its quoted text, in any of the forms the
documents use: `"IDS_4018" "Erro de conexão"`, `"IDS_4018" ("Erro de conexão")`,
`"IDS_4018" (built-in text "...")`, `"IDS_4018"; "..."` and table cells `| "IDS_4018" | "..." |`.
Texts may hold inner quotes (`... "%s" para ... "%s"`): a closing quote is accepted only where
the quotes inside the text are balanced and the quote is followed by a blank, punctuation or the
end of the line.

Keys of four to six digits belong to the shared table; shorter keys are form-local and are listed
with the heading they were found under, so that their owner form can be assigned by hand.

--tsv writes the shared-table keys as "key<TAB>text" lines (the first text found for each key).
--report lists keys quoted with different texts and keys referenced without any text.
Needs nothing beyond the Python 3 standard library.
"""
import argparse
import re
import sys
from collections import OrderedDict

KEY = re.compile(r'"(IDS_\d+)"')
# A range of keys followed by their texts: "IDS_80001".."IDS_80004" ("Atenção", "Erro", ...).
RANGE = re.compile(r'"IDS_(\d+)"\.\."IDS_(\d+)"\s*\(((?:"[^"]*",?\s*)+)\)')
# A text given apart from the key later in the sentence: "IDS_9000", flag true) (built-in text "...").
BUILT_IN = re.compile(r'built-in(?: text)?\s+"')
# What may stand between a key and its text.
SEPARATOR = re.compile(
    r'\s*(?:'
    r'\)?\s*\(\s*(?:Part [\d.]+;\s*)?(?:built-in(?: text)?\s*)?'  # ("..."), (built-in text "...")
    r'|,\s*built-in\s+'                                    # , built-in "..."
    r'|\|\s*'                                              # table cell
    r'|;\s*'                                               # "IDS_1"; "..."
    r'|=\s*'
    r'|\s+'
    r')"')
CLOSERS = set(' \t),;.|:]')


def read_text(line, start):
    """Returns the quoted text that opens just before `start`, or None."""
    pos = start
    while True:
        end = line.find('"', pos)
        if end < 0:
            return None
        text = line[start:end]
        after = line[end + 1:end + 2]
        if text.count('"') % 2 == 0 and (after == '' or after in CLOSERS):
            return text
        pos = end + 1


def extract(paths):
    found = []  # (key, text or None, path, line number, heading)
    for path in paths:
        heading = ''
        with open(path, encoding='utf-8') as f:
            for number, line in enumerate(f, 1):
                line = line.rstrip('\n')
                if line.startswith('# '):
                    heading = line[2:]
                ranged = {}
                for match in RANGE.finditer(line):
                    first, last = int(match.group(1)), int(match.group(2))
                    for offset, text in enumerate(re.findall(r'"([^"]*)"', match.group(3))):
                        if first + offset <= last:
                            ranged[f'IDS_{first + offset}'] = text
                keys = list(KEY.finditer(line))
                for i, match in enumerate(keys):
                    key = match.group(1)
                    sep = SEPARATOR.match(line, match.end())
                    text = read_text(line, sep.end()) if sep else None
                    if text is not None and KEY.fullmatch('"' + text + '"'):
                        text = None
                    if key in ranged:
                        text = ranged[key]
                    if text is None:
                        limit = keys[i + 1].start() if i + 1 < len(keys) else len(line)
                        later = BUILT_IN.search(line, match.end(), limit)
                        if later:
                            text = read_text(line, later.end())
                    found.append((key, text, path, number, heading))
    return found


def is_shared(key):
    return 4 <= len(key) - 4 <= 6


def key_order(key):
    digits = key[4:]
    return (len(digits), int(digits))


def main():
    parser = argparse.ArgumentParser(description='Extracts IDS keys and texts from design documents.')
    parser.add_argument('documents', nargs='+')
    parser.add_argument('--tsv', help='write the shared-table keys as key<TAB>text')
    parser.add_argument('--report', action='store_true')
    args = parser.parse_args()

    found = extract(args.documents)
    texts = OrderedDict()
    for key, text, path, number, heading in found:
        if is_shared(key) and text is not None:
            texts.setdefault(key, OrderedDict()).setdefault(text, []).append(f'{path}:{number}')

    if args.tsv:
        with open(args.tsv, 'w', encoding='utf-8', newline='\n') as out:
            for key in sorted(texts, key=key_order):
                text = next(iter(texts[key]))
                out.write(f'{key}\t{escape(text)}\n')

    if args.report:
        print('# Keys quoted with different texts')
        for key in sorted(texts, key=key_order):
            if len(texts[key]) > 1:
                for text, where in texts[key].items():
                    print(f'{key}\t{text}\t{" ".join(where)}')
        print('# Shared keys referenced without a text')
        missing = sorted({k for k, t, *_ in found if is_shared(k)} - set(texts), key=key_order)
        for key in missing:
            print(key)
        print('# Form-local keys')
        for key, text, path, number, heading in found:
            if not is_shared(key):
                print(f'{path}:{number}\t{heading}\t{key}\t{text if text is not None else ""}')
    return 0


def escape(text):
    return text.replace('\\', '\\\\').replace('\t', '\\t').replace('\n', '\\n')


if __name__ == '__main__':
    sys.exit(main())
