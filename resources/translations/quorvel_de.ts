<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de">
<context>
    <name>AccessibilityHelper</name>
    <message>
        <source>Nothing was replaced: no window had the focus.</source>
        <translation>Nichts wurde ersetzt: Kein Fenster hatte den Fokus.</translation>
    </message>
    <message>
        <source>Nothing was replaced: Quorvel found no text field with the focus in %1.</source>
        <translation>Nichts wurde ersetzt: Quorvel hat in %1 kein Textfeld mit dem Fokus gefunden.</translation>
    </message>
    <message>
        <source>Nothing was replaced: %1 is a terminal, where text goes to the program running in it.</source>
        <translation>Nichts wurde ersetzt: %1 ist ein Terminal, in dem Text an das darin laufende Programm geht.</translation>
    </message>
    <message>
        <source>Nothing was replaced: the selection in %1 changed since it was read.</source>
        <translation>Nichts wurde ersetzt: Die Auswahl in %1 hat sich geändert, seit sie gelesen wurde.</translation>
    </message>
    <message>
        <source>%1 did not tell whether it took the rewrite: look there before you paste.</source>
        <translation>%1 hat nicht gemeldet, ob die Umformulierung übernommen wurde: Sehen Sie dort nach, bevor Sie einfügen.</translation>
    </message>
    <message>
        <source>Nothing was replaced: %1 does not take the rewrite over the accessibility bus, and this desktop lets Quorvel send no keys.</source>
        <translation>Nichts wurde ersetzt: %1 nimmt die Umformulierung nicht über den Barrierefreiheits-Bus an, und diese Arbeitsumgebung lässt Quorvel keine Tasten senden.</translation>
    </message>
    <message>
        <source>Nothing was replaced: the focus left %1 before the paste.</source>
        <translation>Nichts wurde ersetzt: Der Fokus hat %1 vor dem Einfügen verlassen.</translation>
    </message>
    <message>
        <source>Nothing was replaced: %1 did not take the paste.</source>
        <translation>Nichts wurde ersetzt: %1 hat das Einfügen nicht angenommen.</translation>
    </message>
    <message>
        <source>Nothing was replaced: the clipboard holds something Quorvel could not save, and pasting would lose it. Copy the rewrite from here.</source>
        <translation>Nichts wurde ersetzt: Die Zwischenablage enthält etwas, das Quorvel nicht sichern konnte und das beim Einfügen verloren ginge. Kopieren Sie die Umformulierung von hier.</translation>
    </message>
    <message>
        <source>The rewrite is on the clipboard, ready to paste.</source>
        <translation>Die Umformulierung liegt zum Einfügen bereit in der Zwischenablage.</translation>
    </message>
    <message>
        <source>The rewrite is on the clipboard as well.</source>
        <translation>Die Umformulierung liegt auch in der Zwischenablage.</translation>
    </message>
    <message>
        <source>Copy the rewrite from here.</source>
        <translation>Kopieren Sie die Umformulierung von hier.</translation>
    </message>
    <message>
        <source>the program</source>
        <translation>das Programm</translation>
    </message>
    <message>
        <source>Nothing was replaced: in %1, Ctrl+V is a command of its own, so Quorvel sent no keys. The rewrite is on the clipboard: paste it with %2 or Edit ▸ Paste.</source>
        <translation>Nichts wurde ersetzt: In %1 ist Strg+V ein eigener Befehl, daher hat Quorvel keine Tasten gesendet. Die Umformulierung liegt in der Zwischenablage: Fügen Sie sie mit %2 oder Bearbeiten ▸ Einfügen ein.</translation>
    </message>
    <message>
        <source>Nothing was undone: the field of %1 that took the rewrite no longer has the focus.</source>
        <translation>Nichts wurde rückgängig gemacht: Das Feld in %1, das die Umformulierung aufgenommen hat, hat nicht mehr den Fokus.</translation>
    </message>
    <message>
        <source>Nothing was undone: %1 is a terminal, where text goes to the program running in it.</source>
        <translation>Nichts wurde rückgängig gemacht: %1 ist ein Terminal, in dem Text an das darin laufende Programm geht.</translation>
    </message>
    <message>
        <source>Nothing was undone: the text in %1 changed since the rewrite went in.</source>
        <translation>Nichts wurde rückgängig gemacht: Der Text in %1 hat sich geändert, seit die Umformulierung eingefügt wurde.</translation>
    </message>
    <message>
        <source>%1 did not tell whether it took the original back: look there before you paste.</source>
        <translation>%1 hat nicht gemeldet, ob der ursprüngliche Text wieder übernommen wurde: Sehen Sie dort nach, bevor Sie einfügen.</translation>
    </message>
    <message>
        <source>Nothing was undone: %1 took the rewrite as a paste, and this desktop lets Quorvel send no keys.</source>
        <translation>Nichts wurde rückgängig gemacht: %1 hat die Umformulierung durch Einfügen aufgenommen, und diese Arbeitsumgebung lässt Quorvel keine Tasten senden.</translation>
    </message>
    <message>
        <source>Nothing was undone: the focus left %1 before the paste.</source>
        <translation>Nichts wurde rückgängig gemacht: Der Fokus hat %1 vor dem Einfügen verlassen.</translation>
    </message>
    <message>
        <source>Nothing was undone: %1 did not take the paste.</source>
        <translation>Nichts wurde rückgängig gemacht: %1 hat das Einfügen nicht angenommen.</translation>
    </message>
    <message>
        <source>Nothing was undone: the clipboard holds something Quorvel could not save, and pasting would lose it. Copy something else, then undo again.</source>
        <translation>Nichts wurde rückgängig gemacht: Die Zwischenablage enthält etwas, das Quorvel nicht sichern konnte und das beim Einfügen verloren ginge. Kopieren Sie etwas anderes und machen Sie das Ersetzen dann erneut rückgängig.</translation>
    </message>
    <message>
        <source>Nothing was undone: the window of %1 that took the rewrite is closed or not in front.</source>
        <translation>Nichts wurde rückgängig gemacht: Das Fenster von %1, das die Umformulierung aufgenommen hat, ist geschlossen oder nicht im Vordergrund.</translation>
    </message>
    <message>
        <source>Nothing was undone: Quorvel cannot read the text of %1 to check that the rewrite is still there.</source>
        <translation>Nichts wurde rückgängig gemacht: Quorvel kann den Text in %1 nicht lesen, um zu prüfen, ob die Umformulierung noch dort steht.</translation>
    </message>
    <message>
        <source>Nothing was undone: %1 would not let Quorvel select the rewrite again.</source>
        <translation>Nichts wurde rückgängig gemacht: %1 hat Quorvel die Umformulierung nicht erneut markieren lassen.</translation>
    </message>
    <message>
        <source>Nothing was undone: %1 did not take the original back over the accessibility bus.</source>
        <translation>Nichts wurde rückgängig gemacht: %1 hat den ursprünglichen Text nicht über den Barrierefreiheits-Bus zurückgenommen.</translation>
    </message>
    <message>
        <source>The original is on the clipboard, ready to paste.</source>
        <translation>Der ursprüngliche Text liegt zum Einfügen bereit in der Zwischenablage.</translation>
    </message>
    <message>
        <source>The original is on the clipboard as well.</source>
        <translation>Der ursprüngliche Text liegt auch in der Zwischenablage.</translation>
    </message>
    <message>
        <source>The clipboard keeps what was copied since, so the original is not on it.</source>
        <translation>Die Zwischenablage behält, was seitdem kopiert wurde, daher liegt der ursprüngliche Text nicht darin.</translation>
    </message>
    <message>
        <source>Nothing was undone: in %1, Ctrl+V is a command of its own, so Quorvel sent no keys. The original is on the clipboard: paste it with %2 or Edit ▸ Paste.</source>
        <translation>Nichts wurde rückgängig gemacht: In %1 ist Strg+V ein eigener Befehl, daher hat Quorvel keine Tasten gesendet. Der ursprüngliche Text liegt in der Zwischenablage: Fügen Sie ihn mit %2 oder Bearbeiten ▸ Einfügen ein.</translation>
    </message>
</context>
<context>
    <name>AddSampleStep</name>
    <message>
        <source>Teach your style</source>
        <translation>Ihren Stil zeigen</translation>
    </message>
    <message>
        <source>Add a writing sample</source>
        <translation>Eine Schreibprobe hinzufügen</translation>
    </message>
    <message>
        <source>Paste something you&apos;ve written — an email, essay, or message.
Quorvel will mimic your natural voice.</source>
        <translation>Fügen Sie etwas ein, das Sie geschrieben haben – eine E-Mail, einen Aufsatz oder eine Nachricht.
Quorvel ahmt Ihren natürlichen Stil nach.</translation>
    </message>
    <message>
        <source>Writing sample</source>
        <translation>Schreibprobe</translation>
    </message>
    <message>
        <source>e.g. &quot;Hey — quick note before I forget: the client meeting got pushed…&quot;</source>
        <translation>z. B. „Hallo – kurz, bevor ich es vergesse: Der Kundentermin wurde verschoben …“</translation>
    </message>
    <message>
        <source>You can add more samples anytime in Settings.</source>
        <translation>Weitere Schreibproben können Sie jederzeit in den Einstellungen hinzufügen.</translation>
    </message>
    <message>
        <source>Skip for now</source>
        <translation>Vorerst überspringen</translation>
    </message>
    <message>
        <source>Finish setup</source>
        <translation>Einrichtung abschließen</translation>
    </message>
</context>
<context>
    <name>AppDelegate</name>
    <message>
        <source>Rewrite as me  %1</source>
        <translation>In meinem Stil umschreiben  %1</translation>
    </message>
    <message>
        <source>Check for Updates…</source>
        <translation>Nach Aktualisierungen suchen …</translation>
    </message>
    <message>
        <source>Update Available!</source>
        <translation>Aktualisierung verfügbar!</translation>
    </message>
    <message>
        <source>Settings…</source>
        <translation>Einstellungen …</translation>
    </message>
    <message>
        <source>Quit Quorvel</source>
        <translation>Quorvel beenden</translation>
    </message>
    <message>
        <source>Open Settings</source>
        <translation>Einstellungen öffnen</translation>
    </message>
    <message>
        <source>“Settings…” in the tray menu opens Quorvel&apos;s settings.</source>
        <translation>„Einstellungen …“ im Menü des Infobereichs öffnet die Einstellungen von Quorvel.</translation>
    </message>
    <message>
        <source>Start Quorvel again to open its settings.</source>
        <translation>Starten Sie Quorvel erneut, um die Einstellungen zu öffnen.</translation>
    </message>
    <message>
        <source>Select text and press %1. Start Quorvel again to open its settings.</source>
        <translation>Markieren Sie Text und drücken Sie %1. Starten Sie Quorvel erneut, um die Einstellungen zu öffnen.</translation>
    </message>
    <message>
        <source>Quorvel is running</source>
        <translation>Quorvel läuft</translation>
    </message>
    <message>
        <source>Version %1 is now available.</source>
        <translation>Version %1 ist jetzt verfügbar.</translation>
    </message>
    <message>
        <source>Update Available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>The keyring still holds the earlier token. “Try again” in Quorvel&apos;s settings removes it.</source>
        <translation>Der Schlüsselbund enthält noch das frühere Token. „Erneut versuchen“ in den Einstellungen von Quorvel entfernt es.</translation>
    </message>
    <message>
        <source>Quorvel uses the token until it quits. “Try again” in its settings stores it in the keyring.</source>
        <translation>Quorvel verwendet das Token, bis es beendet wird. „Erneut versuchen“ in den Einstellungen speichert es im Schlüsselbund.</translation>
    </message>
    <message>
        <source>Quorvel — Settings</source>
        <translation>Quorvel – Einstellungen</translation>
    </message>
    <message>
        <source>Rewrite as me</source>
        <translation>In meinem Stil umschreiben</translation>
    </message>
    <message>
        <source>Undo Replace</source>
        <translation>Ersetzen rückgängig machen</translation>
    </message>
    <message>
        <source>Undo Replace in %1</source>
        <translation>Ersetzen in %1 rückgängig machen</translation>
    </message>
    <message>
        <source>Nothing was undone: a Replace can be undone for a minute, and only the last one.</source>
        <translation>Nichts wurde rückgängig gemacht: Nur das letzte Ersetzen lässt sich rückgängig machen, und nur eine Minute lang.</translation>
    </message>
    <message>
        <source>Replaced</source>
        <translation>Ersetzt</translation>
    </message>
    <message>
        <source>Replaced in %1</source>
        <translation>In %1 ersetzt</translation>
    </message>
    <message>
        <source>The original text can be put back for a minute.</source>
        <translation>Der ursprüngliche Text lässt sich eine Minute lang wiederherstellen.</translation>
    </message>
    <message>
        <source>“quorvel --undo” puts it back.</source>
        <translation>„quorvel --undo“ stellt ihn wieder her.</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
</context>
<context>
    <name>BackendChoice</name>
    <message>
        <source>This desktop does not let Quorvel use the clipboard in the background, so it reads and replaces text only where the program offers it to assistive technologies.</source>
        <translation>Diese Arbeitsumgebung lässt Quorvel die Zwischenablage nicht im Hintergrund verwenden, daher liest und ersetzt es Text nur dort, wo das Programm ihn Hilfstechnologien anbietet.</translation>
    </message>
    <message>
        <source>This desktop does not let Quorvel send Ctrl+C and Ctrl+V, so it reads and replaces text only where the program offers it to assistive technologies.</source>
        <translation>Diese Arbeitsumgebung lässt Quorvel weder Strg+C noch Strg+V senden, daher liest und ersetzt es Text nur dort, wo das Programm ihn Hilfstechnologien anbietet.</translation>
    </message>
    <message>
        <source>Add to ~/.config/sway/config: bindsym %1 exec quorvel --rewrite</source>
        <translation>Fügen Sie in ~/.config/sway/config hinzu: bindsym %1 exec quorvel --rewrite</translation>
    </message>
    <message>
        <source>In Settings → Keyboard → View and Customise Shortcuts → Custom Shortcuts, add one for %1 with the command: quorvel --rewrite</source>
        <translation>Fügen Sie unter Einstellungen → Tastatur → Tastenkombinationen anzeigen und anpassen → Eigene Tastenkombinationen eine für %1 hinzu, mit dem Befehl: quorvel --rewrite</translation>
    </message>
    <message>
        <source>Bind %1 to the command quorvel --rewrite in the desktop&apos;s keyboard settings</source>
        <translation>Legen Sie in den Tastatureinstellungen der Arbeitsumgebung %1 auf den Befehl quorvel --rewrite</translation>
    </message>
</context>
<context>
    <name>CommandLine</name>
    <message>
        <source>one option at most</source>
        <translation>höchstens eine Option</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>unbekannte Option „%1“</translation>
    </message>
    <message>
        <source>Usage: quorvel [--settings | --rewrite | --undo | --quit | --help]

Quorvel rewrites the text you select in your own voice: select text anywhere
and press Ctrl+Alt+H. It lives in the tray; started again, it shows its window.

Options:
  --settings  Open the Settings window (of the running Quorvel, or start one)
  --rewrite   Rewrite the selected text, as Ctrl+Alt+H does (for desktops where
              you bind the shortcut to this command yourself)
  --undo      Put back the original text of the last Replace, within a minute of
              it, as the tray menu&apos;s &quot;Undo Replace in ...&quot; does
  --quit      Quit the running Quorvel
  -h, --help  Show this help
</source>
        <translation>Aufruf: quorvel [--settings | --rewrite | --undo | --quit | --help]

Quorvel schreibt den markierten Text in Ihrem eigenen Stil um: Markieren Sie
irgendwo Text und drücken Sie Strg+Alt+H. Quorvel bleibt im Infobereich; erneut
gestartet, zeigt es sein Fenster.

Optionen:
  --settings  Die Einstellungen öffnen (des laufenden Quorvel, oder Quorvel
              starten)
  --rewrite   Den markierten Text umschreiben wie mit Strg+Alt+H (für
              Arbeitsumgebungen, in denen Sie das Tastenkürzel selbst an diesen
              Befehl binden)
  --undo      Den ursprünglichen Text des letzten Ersetzens zurückholen, bis eine
              Minute danach, wie „Ersetzen in … rückgängig machen“ im Menü des
              Infobereichs
  --quit      Das laufende Quorvel beenden
  -h, --help  Diese Hilfe anzeigen
</translation>
    </message>
    <message>
        <source>the running Quorvel did not answer (%1)</source>
        <translation>das laufende Quorvel hat nicht geantwortet (%1)</translation>
    </message>
    <message>
        <source>the running Quorvel did not quit</source>
        <translation>das laufende Quorvel hat sich nicht beendet</translation>
    </message>
    <message>
        <source>Quorvel is already running in this session: its window is shown.</source>
        <translation>Quorvel läuft bereits in dieser Sitzung: Sein Fenster wird angezeigt.</translation>
    </message>
    <message>
        <source>Try &apos;quorvel --help&apos;.</source>
        <translation>Versuchen Sie „quorvel --help“.</translation>
    </message>
    <message>
        <source>Quorvel is not running.</source>
        <translation>Quorvel läuft nicht.</translation>
    </message>
    <message>
        <source>Nothing was undone: Quorvel is not running.</source>
        <translation>Nichts wurde rückgängig gemacht: Quorvel läuft nicht.</translation>
    </message>
    <message>
        <source>Quorvel needs a desktop session to start (neither DISPLAY nor WAYLAND_DISPLAY is set).</source>
        <translation>Quorvel braucht zum Start eine Desktop-Sitzung (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).</translation>
    </message>
</context>
<context>
    <name>DoneStep</name>
    <message>
        <source>You&apos;re all set!</source>
        <translation>Alles bereit!</translation>
    </message>
    <message>
        <source>Press %1 anywhere to Rewrite selected text.</source>
        <translation>Drücken Sie überall %1, um markierten Text umzuschreiben.</translation>
    </message>
</context>
<context>
    <name>EnterKeyStep</name>
    <message>
        <source>API token</source>
        <translation>API-Token</translation>
    </message>
    <message>
        <source>Paste your API token</source>
        <translation>Fügen Sie Ihr API-Token ein</translation>
    </message>
    <message>
        <source>You&apos;ll find it in your Quorvel account, or use the token of your own quorvel-server.</source>
        <translation>Sie finden es in Ihrem Quorvel-Konto, oder verwenden Sie das Token Ihres eigenen quorvel-server.</translation>
    </message>
    <message>
        <source>Accepted</source>
        <translation>Angenommen</translation>
    </message>
    <message>
        <source>Entered, hidden</source>
        <translation>Eingegeben, verborgen</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>Leer</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Weiter</translation>
    </message>
</context>
<context>
    <name>FieldEditing</name>
    <message>
        <source>Undo</source>
        <translation>Rückgängig</translation>
    </message>
    <message>
        <source>Redo</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Cut</source>
        <translation>Ausschneiden</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>Paste</source>
        <translation>Einfügen</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Löschen</translation>
    </message>
    <message>
        <source>Select All</source>
        <translation>Alles auswählen</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>Leeren</translation>
    </message>
</context>
<context>
    <name>GlobalShortcut</name>
    <message>
        <source>logging out</source>
        <translation>das Abmelden</translation>
    </message>
    <message>
        <source>ending the graphical session</source>
        <translation>das Beenden der grafischen Sitzung</translation>
    </message>
    <message>
        <source>switching to another console</source>
        <translation>den Wechsel zu einer anderen Konsole</translation>
    </message>
    <message>
        <source>switching windows</source>
        <translation>den Fensterwechsel</translation>
    </message>
    <message>
        <source>closing windows</source>
        <translation>das Schließen von Fenstern</translation>
    </message>
    <message>
        <source>Reset to %1</source>
        <translation>Auf %1 zurücksetzen</translation>
    </message>
    <message>
        <source>Set up the shortcut in %1</source>
        <translation>Tastenkürzel in %1 einrichten</translation>
    </message>
    <message>
        <source>— works system-wide</source>
        <translation>– funktioniert systemweit</translation>
    </message>
    <message>
        <source>Waiting for the desktop to bind %1…</source>
        <translation>Warten, bis die Arbeitsumgebung %1 zuweist …</translation>
    </message>
    <message>
        <source>The desktop bound Quorvel to %1 instead of %2.</source>
        <translation>Die Arbeitsumgebung hat Quorvel %1 statt %2 zugewiesen.</translation>
    </message>
    <message>
        <source>%1 is used by another program</source>
        <translation>%1 wird von einem anderen Programm verwendet</translation>
    </message>
    <message>
        <source>%1 is used by %2</source>
        <translation>%1 wird von %2 verwendet</translation>
    </message>
    <message>
        <source>%1 runs Quorvel on %2.</source>
        <translation>%1 startet Quorvel mit %2.</translation>
    </message>
    <message>
        <source>%1 runs Quorvel on %2, not on %3.</source>
        <translation>%1 startet Quorvel mit %2, nicht mit %3.</translation>
    </message>
    <message>
        <source>This desktop does not let Quorvel take a shortcut itself.</source>
        <translation>Diese Arbeitsumgebung lässt Quorvel kein eigenes Tastenkürzel belegen.</translation>
    </message>
    <message>
        <source>%1 does not let Quorvel take a shortcut itself.</source>
        <translation>%1 lässt Quorvel kein eigenes Tastenkürzel belegen.</translation>
    </message>
    <message>
        <source>“%1” in Quorvel&apos;s settings makes %2 run Quorvel on %3.</source>
        <translation>„%1“ in den Einstellungen von Quorvel sorgt dafür, dass %2 Quorvel mit %3 startet.</translation>
    </message>
    <message>
        <source>Choose another shortcut with “Change…”.</source>
        <translation>Wählen Sie mit „Ändern …“ ein anderes Tastenkürzel.</translation>
    </message>
    <message>
        <source>Meanwhile “Rewrite as me” in the tray menu works as ever.</source>
        <translation>Bis dahin funktioniert „In meinem Stil umschreiben“ im Menü des Infobereichs wie gewohnt.</translation>
    </message>
    <message>
        <source>Shift alone is not enough: hold Ctrl, Alt or Super with the key.</source>
        <translation>Umschalt allein genügt nicht: Halten Sie Strg, Alt oder Super zusammen mit der Taste.</translation>
    </message>
    <message>
        <source>A shortcut needs Ctrl, Alt or Super held with the key.</source>
        <translation>Ein Tastenkürzel braucht Strg, Alt oder Super zusammen mit der Taste.</translation>
    </message>
    <message>
        <source>%1 cannot be used as a shortcut.</source>
        <translation>%1 kann nicht als Tastenkürzel verwendet werden.</translation>
    </message>
    <message>
        <source>%1 is kept by the desktop for %2.</source>
        <translation>%1 ist von der Arbeitsumgebung für %2 reserviert.</translation>
    </message>
    <message>
        <source>%1 is used by %2 for “%3”.</source>
        <translation>%1 wird von %2 für „%3“ verwendet.</translation>
    </message>
    <message>
        <source>Press the new shortcut, or Esc to keep %1.</source>
        <translation>Drücken Sie das neue Tastenkürzel oder Esc, um %1 zu behalten.</translation>
    </message>
</context>
<context>
    <name>GnomeKeybindings</name>
    <message>
        <source>GNOME&apos;s keyboard settings are not installed.</source>
        <translation>Die Tastatureinstellungen von GNOME sind nicht installiert.</translation>
    </message>
    <message>
        <source>GNOME&apos;s keyboard settings could not be written.</source>
        <translation>Die Tastatureinstellungen von GNOME konnten nicht geschrieben werden.</translation>
    </message>
</context>
<context>
    <name>HttpError</name>
    <message>
        <source>The request timed out.</source>
        <translation>Zeitüberschreitung bei der Anfrage.</translation>
    </message>
    <message>
        <source>The connection closed before the reply was complete.</source>
        <translation>Die Verbindung wurde geschlossen, bevor die Antwort vollständig war.</translation>
    </message>
    <message>
        <source>The server closed the connection without answering.</source>
        <translation>Der Server hat die Verbindung ohne Antwort geschlossen.</translation>
    </message>
    <message>
        <source>The server redirected the request too many times.</source>
        <translation>Der Server hat die Anfrage zu oft umgeleitet.</translation>
    </message>
    <message>
        <source>The server did not answer in HTTP.</source>
        <translation>Der Server hat nicht mit HTTP geantwortet.</translation>
    </message>
    <message>
        <source>Could not connect to the server.</source>
        <translation>Es konnte keine Verbindung zum Server hergestellt werden.</translation>
    </message>
    <message>
        <source>The request was not sent: one of its headers holds a line break.</source>
        <translation>Die Anfrage wurde nicht gesendet: Eine ihrer Kopfzeilen enthält einen Zeilenumbruch.</translation>
    </message>
    <message>
        <source>Host %1 not found</source>
        <translation>Rechner %1 nicht gefunden</translation>
    </message>
</context>
<context>
    <name>HumanizeService</name>
    <message>
        <source>Invalid API URL</source>
        <translation>Ungültige API-Adresse</translation>
    </message>
    <message>
        <source>Failed to prepare request</source>
        <translation>Die Anfrage konnte nicht vorbereitet werden</translation>
    </message>
</context>
<context>
    <name>OnboardingView</name>
    <message>
        <source>Setup progress, step %1</source>
        <translation>Fortschritt der Einrichtung, Schritt %1</translation>
    </message>
</context>
<context>
    <name>OnboardingViewModel</name>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>PopupView</name>
    <message>
        <source>Original</source>
        <translation>Original</translation>
    </message>
    <message>
        <source>No text selected</source>
        <translation>Kein Text markiert</translation>
    </message>
    <message>
        <source>Tone</source>
        <translation>Tonfall</translation>
    </message>
    <message>
        <source>Stylized</source>
        <translation>Umgeschrieben</translation>
    </message>
    <message>
        <source>↺ Retry</source>
        <translation>↺ Wiederholen</translation>
    </message>
    <message>
        <source>Retry</source>
        <translation>Wiederholen</translation>
    </message>
    <message>
        <source>Copied!</source>
        <translation>Kopiert!</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Kopieren</translation>
    </message>
    <message>
        <source>↵ Replace</source>
        <translation>↵ Ersetzen</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Ersetzen</translation>
    </message>
</context>
<context>
    <name>PopupViewModel</name>
    <message numerus="yes">
        <source>This text is too long to rewrite: Quorvel sends at most %Ln characters. Select a shorter part of it and try again.</source>
        <translation>
            <numerusform>Dieser Text ist zu lang zum Umschreiben: Quorvel sendet höchstens %Ln Zeichen. Markieren Sie einen kürzeren Teil und versuchen Sie es erneut.</numerusform>
            <numerusform>Dieser Text ist zu lang zum Umschreiben: Quorvel sendet höchstens %Ln Zeichen. Markieren Sie einen kürzeren Teil und versuchen Sie es erneut.</numerusform>
        </translation>
    </message>
    <message>
        <source>The rewrite came back empty.</source>
        <translation>Die Umformulierung kam leer zurück.</translation>
    </message>
</context>
<context>
    <name>PortalKeySynth</name>
    <message>
        <source>The desktop did not let Quorvel send Ctrl+C and Ctrl+V, so it reads and replaces text only where the program offers it to assistive technologies.</source>
        <translation>Die Arbeitsumgebung hat Quorvel nicht erlaubt, Strg+C und Strg+V zu senden, daher liest und ersetzt es Text nur dort, wo das Programm ihn Hilfstechnologien anbietet.</translation>
    </message>
</context>
<context>
    <name>QGuiApplication</name>
    <message>
        <source>QT_LAYOUT_DIRECTION</source>
        <extracomment>Translate this to &quot;LTR&quot; for a language written left to right, &quot;RTL&quot; for one written right to left (Arabic, Hebrew): Quorvel&apos;s windows follow it.</extracomment>
        <translation>LTR</translation>
    </message>
</context>
<context>
    <name>ResultBox</name>
    <message>
        <source>Reading your style…</source>
        <translation>Ihr Stil wird erfasst …</translation>
    </message>
</context>
<context>
    <name>SamplesSection</name>
    <message>
        <source>Writing Samples</source>
        <translation>Schreibproben</translation>
    </message>
    <message>
        <source>Paste examples of your writing. The more varied, the better.</source>
        <translation>Fügen Sie Beispiele Ihrer Texte ein. Je abwechslungsreicher, desto besser.</translation>
    </message>
    <message>
        <source>Writing sample %1</source>
        <translation>Schreibprobe %1</translation>
    </message>
    <message>
        <source>Remove sample %1</source>
        <translation>Schreibprobe %1 entfernen</translation>
    </message>
    <message>
        <source>Add sample</source>
        <translation>Schreibprobe hinzufügen</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Changes save automatically</source>
        <translation>Änderungen werden automatisch gespeichert</translation>
    </message>
    <message>
        <source>Quit Quorvel</source>
        <translation>Quorvel beenden</translation>
    </message>
    <message>
        <source>Done</source>
        <translation>Fertig</translation>
    </message>
</context>
<context>
    <name>SettingsViewModel</name>
    <message>
        <source>Last checked: %1</source>
        <translation>Zuletzt geprüft: %1</translation>
    </message>
    <message>
        <source>Update Available: v%1</source>
        <translation>Aktualisierung verfügbar: v%1</translation>
    </message>
</context>
<context>
    <name>ShortcutSection</name>
    <message>
        <source>Global Shortcut</source>
        <translation>Globales Tastenkürzel</translation>
    </message>
    <message>
        <source>New shortcut</source>
        <translation>Neues Tastenkürzel</translation>
    </message>
    <message>
        <source>Press keys…</source>
        <translation>Tasten drücken …</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Change…</source>
        <translation>Ändern …</translation>
    </message>
</context>
<context>
    <name>StepBadge</name>
    <message>
        <source>Step %1: %2</source>
        <translation>Schritt %1: %2</translation>
    </message>
</context>
<context>
    <name>StorageManager</name>
    <message>
        <source>no keyring is running</source>
        <translation>Es läuft kein Schlüsselbund</translation>
    </message>
    <message>
        <source>it did not answer</source>
        <translation>Er hat nicht geantwortet</translation>
    </message>
    <message>
        <source>it stayed locked</source>
        <translation>Er blieb gesperrt</translation>
    </message>
    <message>
        <source>it reported an error</source>
        <translation>Er hat einen Fehler gemeldet</translation>
    </message>
    <message>
        <source>Quorvel could not remove the token from the keyring: %1.</source>
        <translation>Quorvel konnte das Token nicht aus dem Schlüsselbund entfernen: %1.</translation>
    </message>
    <message>
        <source>Quorvel could not store the token in the keyring: %1.</source>
        <translation>Quorvel konnte das Token nicht im Schlüsselbund speichern: %1.</translation>
    </message>
</context>
<context>
    <name>StreamDelegate</name>
    <message>
        <source>Invalid API key. Please check your token in Settings.</source>
        <translation>Ungültiger API-Schlüssel. Bitte prüfen Sie Ihr Token in den Einstellungen.</translation>
    </message>
    <message>
        <source>No response received from server</source>
        <translation>Keine Antwort vom Server erhalten</translation>
    </message>
    <message>
        <source>Unknown error occurred</source>
        <translation>Ein unbekannter Fehler ist aufgetreten</translation>
    </message>
</context>
<context>
    <name>TokenSection</name>
    <message>
        <source>API Token</source>
        <translation>API-Token</translation>
    </message>
    <message>
        <source>API token</source>
        <translation>API-Token</translation>
    </message>
    <message>
        <source>Paste token</source>
        <translation>Token einfügen</translation>
    </message>
    <message>
        <source>Token copied</source>
        <translation>Token kopiert</translation>
    </message>
    <message>
        <source>Copy token</source>
        <translation>Token kopieren</translation>
    </message>
    <message>
        <source>Try again</source>
        <translation>Erneut versuchen</translation>
    </message>
</context>
<context>
    <name>Tone</name>
    <message>
        <source>Natural</source>
        <translation>Natürlich</translation>
    </message>
    <message>
        <source>Casual</source>
        <translation>Locker</translation>
    </message>
    <message>
        <source>Professional</source>
        <translation>Sachlich</translation>
    </message>
    <message>
        <source>Punchy</source>
        <translation>Prägnant</translation>
    </message>
    <message>
        <source>Warm</source>
        <translation>Herzlich</translation>
    </message>
</context>
<context>
    <name>TonesSection</name>
    <message>
        <source>Tones</source>
        <translation>Tonfälle</translation>
    </message>
    <message>
        <source>The popup offers the tones shown here, in this order. Add up to ten of your own: a short name for the popup, and in a sentence or two how the rewrite should sound.</source>
        <translation>Das Popup-Fenster bietet die hier gezeigten Tonfälle in dieser Reihenfolge an. Fügen Sie bis zu zehn eigene hinzu: einen kurzen Namen für das Popup-Fenster und in ein, zwei Sätzen, wie die Umformulierung klingen soll.</translation>
    </message>
    <message>
        <source>The popup keeps at least one tone: show another one to hide this one.</source>
        <translation>Das Popup-Fenster behält mindestens einen Tonfall: Zeigen Sie einen anderen an, um diesen auszublenden.</translation>
    </message>
    <message>
        <source>tone %1</source>
        <translation>Tonfall %1</translation>
    </message>
    <message>
        <source>Move %1 up</source>
        <translation>%1 nach oben verschieben</translation>
    </message>
    <message>
        <source>Move %1 down</source>
        <translation>%1 nach unten verschieben</translation>
    </message>
    <message>
        <source>Name in the popup</source>
        <translation>Name im Popup-Fenster</translation>
    </message>
    <message>
        <source>Name of tone %1</source>
        <translation>Name von Tonfall %1</translation>
    </message>
    <message>
        <source>Instruction of tone %1</source>
        <translation>Anweisung für Tonfall %1</translation>
    </message>
    <message>
        <source>How the rewrite should sound, at most %1 characters</source>
        <translation>Wie die Umformulierung klingen soll, höchstens %1 Zeichen</translation>
    </message>
    <message>
        <source>How it should sound, e.g. “plain English for a customer, no jargon”</source>
        <translation>Wie sie klingen soll, z. B. „einfache Sprache für Kunden, ohne Fachjargon“</translation>
    </message>
    <message>
        <source>Show %1</source>
        <translation>%1 anzeigen</translation>
    </message>
    <message>
        <source>Remove %1</source>
        <translation>%1 entfernen</translation>
    </message>
    <message>
        <source>Add tone</source>
        <translation>Tonfall hinzufügen</translation>
    </message>
</context>
<context>
    <name>UpdateService</name>
    <message>
        <source>Update Available</source>
        <translation>Aktualisierung verfügbar</translation>
    </message>
    <message>
        <source>Version %1 is now available.</source>
        <translation>Version %1 ist jetzt verfügbar.</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Later</source>
        <translation>Später</translation>
    </message>
    <message>
        <source>Skip This Version</source>
        <translation>Diese Version überspringen</translation>
    </message>
</context>
<context>
    <name>UpdatesSection</name>
    <message>
        <source>Updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>Check for updates automatically</source>
        <translation>Automatisch nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Checking...</source>
        <translation>Suche läuft …</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
</context>
<context>
    <name>VerticalScrollBar</name>
    <message>
        <source>Scroll</source>
        <translation>Bildlauf</translation>
    </message>
</context>
<context>
    <name>WaylandKeySynth</name>
    <message>
        <source>Copies the selected text and pastes its rewrite</source>
        <translation>Kopiert den markierten Text und fügt seine Umformulierung ein</translation>
    </message>
</context>
<context>
    <name>WelcomeStep</name>
    <message>
        <source>Welcome to Quorvel</source>
        <translation>Willkommen bei Quorvel</translation>
    </message>
    <message>
        <source>Your personal writing style, supercharged.
Highlight any text, press %1 — done.</source>
        <translation>Ihr persönlicher Schreibstil – mit Turbo.
Text markieren, %1 drücken – fertig.</translation>
    </message>
    <message>
        <source>AI rewrite</source>
        <translation>Umschreiben mit KI</translation>
    </message>
    <message>
        <source>Private</source>
        <translation>Privat</translation>
    </message>
    <message>
        <source>Global hotkey</source>
        <translation>Globales Tastenkürzel</translation>
    </message>
    <message>
        <source>Get started</source>
        <translation>Los geht’s</translation>
    </message>
</context>
<context>
    <name>WindowHeader</name>
    <message>
        <source>Close</source>
        <translation>Schließen</translation>
    </message>
</context>
</TS>
