#!/usr/bin/env python3
"""Write pilot-book pages: a card's pilot-book tree, or the large and
awkward pages the reader and the layout are tested and fuzzed with.

Usage: pilotbook.py tree CARD [--ports NAME,NAME,...]
       pilotbook.py cases FOLDER

tree writes CARD/rudirara/charts/pb/: index.pbp (a search comment and a link
per port, links to the numbered pages and the sub-folder), 1.pbp to 3.pbp
(long enough to scroll, linked to each other and home, a search comment per
port), and harbours/index.pbp (a sub-folder index). Names are lower case:
the unit lower-cases every URL it asks for.

cases writes one page per case into FOLDER (see CASES). Python standard
library only.
"""
import argparse
import os
import sys

import tool_args

PORTS = ["Harbour Office", "North Quay", "Marina West"]


def page(title, body):
    return "<html><head><title>%s</title></head><body>\n%s\n</body></html>\n" % (title, body)


def numbered(n, last, ports):
    body = ["<h1>Pilot book, page %d</h1>" % n]
    for i, port in enumerate(ports):
        body.append("<!-- %s -->" % port)
        body.append("<h2>%s</h2>" % port)
        for k in range(8):
            body.append("<p>Approach %d to %s: keep the leading lights in line, %d cables off the breakwater, "
                        "and call the harbour on channel %d before entering.</p>" % (k + 1, port, k + 2, 9 + n))
    links = []
    if n > 1:
        links.append('<a href="%d.pbp">Page %d</a>' % (n - 1, n - 1))
    links.append('<a href="index.pbp">Contents</a>')
    if n < last:
        links.append('<a href="%d.pbp">Page %d</a>' % (n + 1, n + 1))
    body.insert(1, "<p>" + " | ".join(links) + "</p>")
    return page("Page %d" % n, "\n".join(body))


def index(ports, pages):
    body = ["<center><h1>Pilot book</h1></center>", "<p>Contents of this card's pilot book.</p>"]
    for port in ports:
        body.append("<!-- %s -->" % port)
        body.append('<p><b>%s</b>: <a href="1.pbp#%s">see page 1</a></p>' % (port, port.lower().replace(" ", "")))
    for n in range(1, pages + 1):
        body.append('<p><a href="%d.pbp">Page %d</a></p>' % (n, n))
    body.append('<p><a href="harbours/index.pbp">Harbours</a></p>')
    return page("Pilot book", "\n".join(body))


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with tool_args.replacing(path, "wb") as f:
        f.write(text.encode("latin-1") if isinstance(text, str) else text)


def tree(card, ports, pages=3):
    pb = os.path.join(card, "rudirara", "charts", "pb")
    write(os.path.join(pb, "index.pbp"), index(ports, pages))
    for n in range(1, pages + 1):
        write(os.path.join(pb, "%d.pbp" % n), numbered(n, pages, ports))
    write(os.path.join(pb, "harbours", "index.pbp"),
          page("Harbours", "<h2>Harbours</h2><p><a href=\"../1.pbp\">Page 1</a></p>"))
    return pb


ESCAPED_LINKS = [
    "1.pbp", "./2.pbp", "../index.pbp", "sub/../3.pbp", "%31.pbp", "a%20b.pbp", "page.htm#x", "PAGE.HTML",
    "file:///mnt/mmc0/rudirara/charts/pb/1.pbp", "FILE:1.pbp", "file://host/x.pbp", "../../../../../../etc/passwd",
    "http://example.org/x.pbp", "javascript:alert(1)", "", "#top", "?q=1", "a\\b.pbp", "%2e%2e/%2e%2e/x.pbp",
    "x" * 600,
]

CASES = {
    # 2,001 elements (line breaks): the list holds 2,000.
    "elements2001": page("e", "<br>" * 2001),
    # A text of 12,001 bytes: the last does not fit the text buffer.
    "text12001": page("t", "x" * 12001),
    # An attribute value and a comment of 257 characters: both cut at 256.
    "attr257": page("a", '<a href="%s">l</a><!--%s-->' % ("h" * 257, "c" * 257)),
    # A preformatted line of 600 characters: never broken, widens the page.
    "pre600": page("p", "<pre>%s</pre>" % ("p" * 600)),
    # 101 images: the table holds 100.
    "images101": page("i", "<img src=\"x.jpg\">" * 101),
    # 601 links: the soft status for too many links.
    "links601": page("l", "".join('<a href="%d">%d</a> ' % (i, i) for i in range(601))),
    # 101 comments: the soft status for too many comments.
    "comments101": page("c", "".join("<!--c%d-->x " % i for i in range(101))),
    "empty": "",
    "escapes": page("x", "\n".join('<p><a href="%s">link %d</a></p>' % (u, i) for i, u in enumerate(ESCAPED_LINKS))),
    # Entities, control characters, unclosed and stray tags, a charset declaration.
    "mixed": '<meta charset="utf-8"><p align=center>&bogus; &amp; \x01\x02 K\xf8ge <b><i>bold<p>x</b></i></p>'
             '<font size=+9>big</font><h7>no</h7><title>one</title><title>two</title>\n<pre>\ta\r\nb</pre>',
}


def cases(folder):
    for name, text in CASES.items():
        write(os.path.join(folder, name + ".pbp"), text)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter, epilog=tool_args.WRITTEN)
    sub = ap.add_subparsers(dest="cmd", required=True)
    t = sub.add_parser("tree", help="a card's pilot-book tree", epilog=tool_args.WRITTEN)
    t.add_argument("card", metavar="CARD", help="the card's root folder")
    t.add_argument("--ports", default=",".join(PORTS), type=tool_args.latin1(),
                   help="the ports' names, comma separated (Latin-1)")
    c = sub.add_parser("cases", help="the large and awkward pages", epilog=tool_args.WRITTEN)
    c.add_argument("folder", metavar="FOLDER", help="the folder the pages go in")
    a = ap.parse_args(argv)
    if a.cmd == "tree":
        return tool_args.run(t, lambda: tool_args.say(tree(a.card, [p for p in a.ports.split(",") if p])), a.card)
    return tool_args.run(c, lambda: cases(a.folder), a.folder)


if __name__ == "__main__":
    sys.exit(main())
