#!/usr/bin/python3
"""Prints, as JSON, every text document open in the LibreOffice that accepts
on the pipe named by the first argument: its address ("" while untitled) and
the text of each of its paragraphs. With --close as second argument, closes
them afterwards, as a user closing the windows would."""

import json
import sys

import uno

local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
context = resolver.resolve(f"uno:pipe,name={sys.argv[1]};urp;StarOffice.ComponentContext")
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)

documents = []
components = desktop.getComponents().createEnumeration()
while components.hasMoreElements():
    component = components.nextElement()
    if not component.supportsService("com.sun.star.text.TextDocument"):
        continue
    paragraphs = []
    enumeration = component.getText().createEnumeration()
    while enumeration.hasMoreElements():
        paragraphs.append(enumeration.nextElement().getString())
    documents.append({"url": component.getURL(), "paragraphs": paragraphs})
    if sys.argv[2:] == ["--close"]:
        component.close(True)
print(json.dumps(documents))
