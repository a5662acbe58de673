; The per-user Windows installer of Korvex3D, built by scripts/package.sh with makensis:
;   makensis -DVERSION=x.y.z -DAUX=<folder> -DOUTFILE=<setup.exe> installer/korvex.nsi
; AUX holds korvex.ico and the lists package.sh writes from the zip's files: files.nsh (the File
; lines) and unfiles.nsh (a Delete line per file, then RMDir per folder, deepest first), so the
; uninstaller removes what was installed and nothing a user put beside it.
; No administrator rights: the program goes under %LOCALAPPDATA%\Programs\Korvex3D and every
; key under HKCU. "Open with Korvex3D" is offered for the model types; a type's default program
; is set only when no program owns the type, and given back only if it is still ours. The option
; "Explorer thumbnails" (on by default, /S too) installs korvex_thumbs.dll (-DTHUMBS_DLL) and makes
; it the thumbnail handler of every model type that has none of another program's in HKCU.

Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Korvex3D"
!define PUBLISHER "The Korvex3D developers"
!define EXE "korvex.exe"
!define PROGID "Korvex3D.Model"
!define CLASSES "Software\Classes"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define SHCNE_ASSOCCHANGED 0x08000000
; The thumbnail handler's class (thumbs/thumbnail_provider.cpp's CLSID_KORVEX_THUMBNAILS) and the
; key under a type that names a type's thumbnail handler (IThumbnailProvider's IID).
!define THUMBS_CLSID "{E969C9DE-A4D8-4EDE-9CC0-5C0702C21458}"
!define THUMBS_DLL_NAME "korvex_thumbs.dll"
!define THUMBNAIL_HANDLER "ShellEx\{e357fccd-a995-4576-b01f-234630154e96}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${AUX}\korvex.ico"
!define MUI_UNICON "${AUX}\korvex.ico"
!define MUI_FINISHPAGE_RUN "$INSTDIR\${EXE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The model types the viewer opens.
!macro ForEachType MACRO
    !insertmacro ${MACRO} ".ase"
    !insertmacro ${MACRO} ".obj"
    !insertmacro ${MACRO} ".stl"
    !insertmacro ${MACRO} ".ply"
    !insertmacro ${MACRO} ".gltf"
    !insertmacro ${MACRO} ".glb"
    !insertmacro ${MACRO} ".3mf"
    !insertmacro ${MACRO} ".off"
!macroend

; Offers the viewer in the type's Open with list; makes it the type's program only when neither
; the user's nor the machine's classes name one.
!macro RegisterType EXT
    WriteRegStr HKCU "${CLASSES}\${EXT}\OpenWithProgids" "${PROGID}" ""
    WriteRegStr HKCU "${CLASSES}\Applications\${EXE}\SupportedTypes" "${EXT}" ""
    ReadRegStr $0 HKCU "${CLASSES}\${EXT}" ""
    ReadRegStr $1 HKLM "${CLASSES}\${EXT}" ""
    ${If} $0 == ""
    ${AndIf} $1 == ""
        WriteRegStr HKCU "${CLASSES}\${EXT}" "" "${PROGID}"
    ${EndIf}
!macroend

; Takes back what RegisterType wrote: the type's default only while it still names our ProgID,
; the keys only when nothing else is left in them.
!macro UnregisterType EXT
    DeleteRegValue HKCU "${CLASSES}\${EXT}\OpenWithProgids" "${PROGID}"
    ReadRegStr $0 HKCU "${CLASSES}\${EXT}" ""
    ${If} $0 == "${PROGID}"
        DeleteRegValue HKCU "${CLASSES}\${EXT}" ""
    ${EndIf}
    Push "${CLASSES}\${EXT}\OpenWithProgids"
    Call un.DeleteKeyIfEmpty
    Push "${CLASSES}\${EXT}"
    Call un.DeleteKeyIfEmpty
!macroend

; Makes our handler the type's thumbnail handler unless the user's classes name another one.
!macro RegisterThumbnails EXT
    ReadRegStr $0 HKCU "${CLASSES}\${EXT}\${THUMBNAIL_HANDLER}" ""
    ${If} $0 == ""
    ${OrIf} $0 == "${THUMBS_CLSID}"
        WriteRegStr HKCU "${CLASSES}\${EXT}\${THUMBNAIL_HANDLER}" "" "${THUMBS_CLSID}"
    ${EndIf}
!macroend

; Takes back what RegisterThumbnails wrote: the handler only while it is still ours.
!macro UnregisterThumbnails EXT
    ReadRegStr $0 HKCU "${CLASSES}\${EXT}\${THUMBNAIL_HANDLER}" ""
    ${If} $0 == "${THUMBS_CLSID}"
        DeleteRegKey HKCU "${CLASSES}\${EXT}\${THUMBNAIL_HANDLER}"
    ${EndIf}
    Push "${CLASSES}\${EXT}\ShellEx"
    Call un.DeleteKeyIfEmpty
!macroend

Section "${PRODUCT}" SectionProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    !include "${AUX}\files.nsh"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; The shortcut starts in the program's folder, where check.bmp and data\ are.
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${EXE}" "" "$INSTDIR\${EXE}" 0

    WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "${PRODUCT} model"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
    WriteRegStr HKCU "${CLASSES}\Applications\${EXE}" "FriendlyAppName" "${PRODUCT}"
    WriteRegStr HKCU "${CLASSES}\Applications\${EXE}\DefaultIcon" "" "$INSTDIR\${EXE},0"
    WriteRegStr HKCU "${CLASSES}\Applications\${EXE}\shell\open\command" "" '"$INSTDIR\${EXE}" "%1"'
    !insertmacro ForEachType RegisterType

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${EXE},0"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"

    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

; The Explorer thumbnail handler: the DLL, its class under HKCU (an in-process server, apartment
; threaded) and a thumbnail handler entry per model type. The same keys as its DllRegisterServer.
Section "Explorer thumbnails" SectionThumbnails
    SetOutPath "$INSTDIR"
    File "${THUMBS_DLL}"
    WriteRegStr HKCU "${CLASSES}\CLSID\${THUMBS_CLSID}" "" "${PRODUCT} thumbnail handler"
    WriteRegStr HKCU "${CLASSES}\CLSID\${THUMBS_CLSID}\InprocServer32" "" "$INSTDIR\${THUMBS_DLL_NAME}"
    WriteRegStr HKCU "${CLASSES}\CLSID\${THUMBS_CLSID}\InprocServer32" "ThreadingModel" "Apartment"
    !insertmacro ForEachType RegisterThumbnails
    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

; Deletes HKCU\KEY (popped from the stack) when it has no subkey, no value and no default.
Function un.DeleteKeyIfEmpty
    Exch $R0
    Push $R1
    Push $R2
    EnumRegKey $R1 HKCU "$R0" 0
    EnumRegValue $R2 HKCU "$R0" 0
    ${If} $R1 == ""
    ${AndIf} $R2 == ""
        ClearErrors
        ReadRegStr $R1 HKCU "$R0" ""
        ${If} ${Errors}
            DeleteRegKey HKCU "$R0"
        ${EndIf}
    ${EndIf}
    Pop $R2
    Pop $R1
    Pop $R0
FunctionEnd

Section "Uninstall"
    ; The thumbnail handlers first: UnregisterType then finds a type's key empty when it is.
    !insertmacro ForEachType UnregisterThumbnails
    DeleteRegKey HKCU "${CLASSES}\CLSID\${THUMBS_CLSID}"
    !insertmacro ForEachType UnregisterType
    DeleteRegKey HKCU "${CLASSES}\Applications\${EXE}"
    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ; Their parents too, when the install made them and nothing else is in them now.
    Push "${CLASSES}\Applications"
    Call un.DeleteKeyIfEmpty
    Push "${CLASSES}\CLSID"
    Call un.DeleteKeyIfEmpty
    Push "Software\Microsoft\Windows\CurrentVersion\Uninstall"
    Call un.DeleteKeyIfEmpty

    SetShellVarContext current
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; Explorer may hold the handler loaded: then it goes at the next restart.
    Delete /REBOOTOK "$INSTDIR\${THUMBS_DLL_NAME}"
    !include "${AUX}\unfiles.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    RMDir "$LOCALAPPDATA\Programs" ; only when empty: the install may have made it

    System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd
