#!/usr/bin/python3
"""Plays the word processor's automation server ("Word.Application") with
LibreOffice Writer, for markcalc on Linux.

markcalc starts this helper once per application object and talks to it in
JSON lines: one request per line on standard input, one answer per line on
standard output. The first line the helper writes is its greeting:
    {"ok": true, "value": {"object": 0}}     object 0 is the application
    {"ok": false, "error": "why not"}         LibreOffice cannot be reached
Before it, while LibreOffice is being started, it may write
    {"launched": PID}                         the process group of the office
so that markcalc can end an office that never finished starting, should it
have to kill this helper; on SIGTERM during start-up the helper ends that
office itself.
Requests name an object, an operation and a member:
    {"op": "set", "object": 0, "member": "Visible", "value": true}
    {"op": "get", "object": 0, "member": "Documents"}
    {"op": "call", "object": 1, "member": "Add", "args": []}
    {"op": "release", "object": 1}
and are answered with {"ok": true, "value": V} or {"ok": false, "error": "..."},
where V is null, a boolean, a string or {"object": N}. End of input ends the
helper; the word processor and its documents stay open.

Environment:
    MARKCALC_OFFICE_PIPE              name of the pipe LibreOffice accepts
                                      connections on (default: per user)
    MARKCALC_OFFICE_HEADLESS_PROFILE  a directory: run a private, headless
                                      LibreOffice with this user profile and
                                      end it with the helper (for tests)
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import time
from pathlib import Path

CONNECT_TIMEOUT_SECONDS = 60
LINE_BREAKS = re.compile(r"\r\n|\r|\n")


class AutomationError(Exception):
    pass


def pipe_name():
    return os.environ.get("MARKCALC_OFFICE_PIPE") or f"markcalc-office-{os.getuid()}"


class Office:
    """A connection to a running LibreOffice, started first when needed."""

    def __init__(self):
        try:
            import uno
            from com.sun.star.connection import NoConnectException
        except ImportError:
            raise AutomationError("не установлен python3-uno") from None

        self.owned_process = None
        self.headless_profile = os.environ.get("MARKCALC_OFFICE_HEADLESS_PROFILE")
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        url = f"uno:pipe,name={pipe_name()};urp;StarOffice.ComponentContext"

        def try_connect():
            try:
                return resolver.resolve(url)
            except NoConnectException:
                return None

        launched = None
        try:
            context = try_connect()
            if context is None:
                launched = self.start()
                write({"launched": launched.pid})
                deadline = time.monotonic() + CONNECT_TIMEOUT_SECONDS
                while context is None:
                    # Exiting at once is normal when it handed the request
                    # to an office that was running already; failing is not.
                    # WNOWAIT leaves it unreaped, so that its process group
                    # number cannot pass to another process meanwhile.
                    ended = os.waitid(os.P_PID, launched.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT)
                    if ended is not None and not (ended.si_code == os.CLD_EXITED and ended.si_status == 0):
                        raise AutomationError("LibreOffice завершился при запуске")
                    if time.monotonic() > deadline:
                        raise AutomationError("LibreOffice не ответил")
                    time.sleep(0.2)
                    context = try_connect()
            self.desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        except BaseException:
            # An office that cannot be used, private or one this helper was
            # still starting, is not left behind.
            if launched is not None and self.owned_process is None:
                try:
                    os.killpg(launched.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass  # handed over and ended already
            self.kill()
            raise

    def start(self):
        soffice = shutil.which("soffice")
        if soffice is None:
            raise AutomationError("не установлен LibreOffice (soffice)")
        arguments = [soffice, f"--accept=pipe,name={pipe_name()};urp;StarOffice.ComponentContext",
                     "--norestore", "--nologo", "--nodefault"]
        if self.headless_profile:
            profile = Path(self.headless_profile).resolve().as_uri()
            arguments += ["--headless", "--invisible", "--nolockcheck", f"-env:UserInstallation={profile}"]
        # A session of its own: the word processor outlives markcalc, and a
        # private one can be ended as a whole.
        process = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        if self.headless_profile:
            self.owned_process = process
        return process

    def close(self):
        if self.owned_process is None:
            return
        try:
            self.desktop.terminate()
        except Exception:
            pass  # the bridge goes down with the office
        try:
            self.owned_process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.kill()

    def kill(self):
        if self.owned_process is None:
            return
        try:
            os.killpg(self.owned_process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass  # ended already
        self.owned_process.wait()


def is_open(document):
    try:
        return document.getCurrentController() is not None
    except Exception:
        return False  # closed by the user


def not_supported(member):
    raise AutomationError(f"«{member}» не поддерживается")


class AutomationObject:
    """What every object answers for a member it does not have."""

    def set(self, member, value):
        not_supported(member)

    def get(self, member):
        not_supported(member)

    def call(self, member, args):
        not_supported(member)


class Application(AutomationObject):
    def __init__(self, office):
        self.office = office
        self.visible = False
        self.documents = []  # the documents this application added

    def alive_documents(self):
        return [document for document in self.documents if is_open(document)]

    def set(self, member, value):
        if member != "Visible":
            not_supported(member)
        self.visible = bool(value)
        for document in self.alive_documents():
            document.getCurrentController().getFrame().getContainerWindow().setVisible(self.visible)

    def get(self, member):
        if member == "Documents":
            return Documents(self)
        if member == "Selection":
            # the selection of the document this application added last
            if not self.documents or not is_open(self.documents[-1]):
                raise AutomationError("нет открытого документа")
            return Selection(self.documents[-1])
        not_supported(member)


class Documents(AutomationObject):
    def __init__(self, application):
        self.application = application

    def call(self, member, args):
        if member != "Add" or args:
            not_supported(member)
        from com.sun.star.beans import PropertyValue

        hidden = PropertyValue()
        hidden.Name = "Hidden"
        hidden.Value = not self.application.visible
        desktop = self.application.office.desktop
        document = desktop.loadComponentFromURL("private:factory/swriter", "_blank", 0, (hidden,))
        if document is None:
            raise AutomationError("LibreOffice не создал документ")
        self.application.documents.append(document)
        return Document(document)


class Document(AutomationObject):
    def __init__(self, document):
        self.document = document


class Selection(AutomationObject):
    def __init__(self, document):
        self.document = document

    def call(self, member, args):
        if member != "TypeText" or len(args) != 1 or not isinstance(args[0], str):
            not_supported(member)
        self.type_text(args[0])

    def type_text(self, text):
        from com.sun.star.text.ControlCharacter import PARAGRAPH_BREAK

        try:
            view_cursor = self.document.getCurrentController().getViewCursor()
        except Exception:
            raise AutomationError("документ закрыт") from None
        body = view_cursor.getText()
        cursor = body.createTextCursorByRange(view_cursor)
        cursor.setString("")  # typing replaces what is selected
        for index, line in enumerate(LINE_BREAKS.split(text)):
            if index > 0:
                body.insertControlCharacter(cursor, PARAGRAPH_BREAK, False)
            body.insertString(cursor, line, False)
        view_cursor.gotoRange(cursor.getEnd(), False)


class Server:
    def __init__(self, application):
        self.objects = {0: application}
        self.next_id = 1

    def to_json(self, value):
        if value is None or isinstance(value, (bool, str)):
            return value
        identifier = self.next_id
        self.next_id += 1
        self.objects[identifier] = value
        return {"object": identifier}

    def answer(self, request):
        target = self.objects.get(request.get("object"))
        if target is None:
            raise AutomationError("объект уже освобожден")
        operation = request.get("op")
        member = request.get("member", "")
        if operation == "set":
            target.set(member, request.get("value"))
            return None
        if operation == "get":
            return self.to_json(target.get(member))
        if operation == "call":
            return self.to_json(target.call(member, request.get("args", [])))
        if operation == "release":
            if request["object"] != 0:
                del self.objects[request["object"]]
            return None
        raise AutomationError(f"неизвестная операция {operation!r}")


def write(message):
    sys.stdout.buffer.write(json.dumps(message).encode("ascii") + b"\n")
    sys.stdout.buffer.flush()


def failure(error):
    if isinstance(error, AutomationError):
        return {"ok": False, "error": str(error)}
    # UNO exceptions carry their text in Message
    text = getattr(error, "Message", "") or str(error) or type(error).__name__
    return {"ok": False, "error": f"LibreOffice: {text}"}


def main():
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        office = Office()
    except Exception as error:
        write(failure(error))
        return
    try:
        server = Server(Application(office))
        write({"ok": True, "value": {"object": 0}})
        for line in sys.stdin.buffer:
            try:
                write({"ok": True, "value": server.answer(json.loads(line.decode("utf-8")))})
            except Exception as error:
                write(failure(error))
    except (BrokenPipeError, KeyboardInterrupt):
        pass
    finally:
        office.close()


if __name__ == "__main__":
    main()
