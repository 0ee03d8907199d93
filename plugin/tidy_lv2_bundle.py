#!/usr/bin/env python3
"""Mends the LV2 bundle's descriptions after JUCE's LV2 helper has written
them, so that the bundle validates against the LV2 specifications
(sord_validate):

  dsp.ttl      the plug-in is also a doap:Project (the subject that
               doap:maintainer and doap:release describe); the maintainer's
               homepage and mailbox are left out (the company has neither,
               and the empty IRIs JUCE writes would name dsp.ttl itself)
  ui.ttl       ui:noUserResize is a feature, not extension data, and
               opts:interface is extension data, not a feature
  manifest.ttl the preset (the plug-in's one program, which has no name) is
               labelled "Default" instead of "", and the property its
               state uses is defined

Each edit is made exactly once; a text that is not there as JUCE 7.0.5
writes it ends the build with an error, so that a change of the framework
is seen rather than a half-mended bundle shipped. Running it again on a
mended bundle changes nothing.

  tidy_lv2_bundle.py <bundle folder> <plug-in URI>
"""
import os
import sys


def edit(path, mended_mark, edits):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if mended_mark in text:
        return
    for old, new in edits:
        if text.count(old) != 1:
            sys.exit("tidy_lv2_bundle: %s does not hold %r once (JUCE wrote something else)" % (path, old))
        text = text.replace(old, new)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text + mended_mark)


def block_edit(text, head, old_line):
    """The edit that drops old_line from the list of objects after head."""
    start = text.index(head)
    end = text.index(";", start)
    block = text[start:end + 1]
    if block.count(old_line) != 1:
        return None
    return block, block.replace(old_line, "")


def main():
    bundle, uri = sys.argv[1], sys.argv[2]
    mark = "\n# Mended for the LV2 specifications by tidy_lv2_bundle.py.\n"

    edit(os.path.join(bundle, "dsp.ttl"), mark, [
        ("<%s>\n\tui:ui <%s:UI> ;\n\ta lv2:InstrumentPlugin ;\n" % (uri, uri),
         "<%s>\n\tui:ui <%s:UI> ;\n\ta lv2:InstrumentPlugin , doap:Project ;\n" % (uri, uri)),
        ("\t\tfoaf:homepage <> ;\n", ""),
        ("\t\tfoaf:mbox <> ;\n", ""),
    ])

    ui = os.path.join(bundle, "ui.ttl")
    with open(ui, encoding="utf-8") as f:
        text = f.read()
    if mark not in text:
        edits = [block_edit(text, "\tlv2:extensionData\n", "\t\tui:noUserResize ,\n"),
                 block_edit(text, "\tlv2:optionalFeature\n", "\t\topts:interface ,\n")]
        if None in edits:
            sys.exit("tidy_lv2_bundle: %s does not list the UI's features as JUCE 7.0.5 writes them" % ui)
        edit(ui, mark, edits)

    edit(os.path.join(bundle, "manifest.ttl"), mark, [
        ("\trdfs:label \"\" ;\n", "\trdfs:label \"Default\" ;\n"),
        ("@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n",
         "@prefix xsd:   <http://www.w3.org/2001/XMLSchema#> .\n"
         "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n\n"
         "<%s:Program>\n"
         "\ta rdf:Property ;\n"
         "\trdfs:label \"program\" ;\n"
         "\trdfs:comment \"The number of the program a state restores.\" ;\n"
         "\trdfs:range xsd:int .\n" % uri),
    ])


if __name__ == "__main__":
    main()
