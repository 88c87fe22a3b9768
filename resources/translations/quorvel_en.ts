<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>PopupViewModel</name>
    <message numerus="yes">
        <source>This text is too long to rewrite: Quorvel sends at most %Ln characters. Select a shorter part of it and try again.</source>
        <translation>
            <numerusform>This text is too long to rewrite: Quorvel sends at most %Ln character. Select a shorter part of it and try again.</numerusform>
            <numerusform>This text is too long to rewrite: Quorvel sends at most %Ln characters. Select a shorter part of it and try again.</numerusform>
        </translation>
    </message>
</context>
</TS>
