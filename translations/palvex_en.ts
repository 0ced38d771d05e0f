<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>TApplication</name>
    <message>
        <source>Erreur inattendue.</source>
        <translation>Unexpected error.</translation>
    </message>
</context>
<context>
    <name>TMediaPlayer</name>
    <message>
        <source>Lecture</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Arrêt</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>format non reconnu</source>
        <translation>unrecognised format</translation>
    </message>
    <message>
        <source>erreur de lecture</source>
        <translation>read error</translation>
    </message>
    <message>
        <source>accès refusé</source>
        <translation>access denied</translation>
    </message>
    <message>
        <source>Impossible d'ouvrir le fichier "%1" : %2</source>
        <translation>Cannot open the file "%1": %2</translation>
    </message>
    <message>
        <source>aucun nom de fichier.</source>
        <translation>no file name.</translation>
    </message>
    <message>
        <source>fichier introuvable.</source>
        <translation>file not found.</translation>
    </message>
    <message>
        <source>accès refusé.</source>
        <translation>access denied.</translation>
    </message>
    <message>
        <source>erreur de lecture.</source>
        <translation>read error.</translation>
    </message>
    <message>
        <source>ce n'est pas un fichier.</source>
        <translation>not a file.</translation>
    </message>
    <message>
        <source>Le lecteur a été détruit pendant l'ouverture du fichier.</source>
        <translation>The player was destroyed while the file was being opened.</translation>
    </message>
    <message>
        <source>ouverture interrompue.</source>
        <translation>opening interrupted.</translation>
    </message>
    <message>
        <source>délai d'ouverture dépassé</source>
        <translation>opening timed out</translation>
    </message>
    <message>
        <source>Aucun fichier n'est ouvert dans le lecteur.</source>
        <translation>No file is open in the player.</translation>
    </message>
</context>
<context>
    <name>TModalForm</name>
    <message>
        <source>&amp;OK</source>
        <translation>&amp;OK</translation>
    </message>
</context>
<context>
    <name>TfrmA</name>
    <message>
        <source>Exportez vos ressources sonores Palvex dans le
sous-dossier "PalvexRES", puis relancez l'application.</source>
        <translation>Export your Palvex sound resources into the
"PalvexRES" subfolder, then restart the application.</translation>
    </message>
    <message>
        <source>Palvex Audio Conversion Tool</source>
        <translation>Palvex Audio Conversion Tool</translation>
    </message>
    <message>
        <source>&amp;Fichiers</source>
        <translation>&amp;Files</translation>
    </message>
    <message>
        <source>Jouer &amp;Jingle</source>
        <translation>Play &amp;Jingle</translation>
    </message>
    <message>
        <source>Jouer l'&amp;Intro...</source>
        <translation>Play the &amp;Intro...</translation>
    </message>
    <message>
        <source>&amp;Quitter</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Avancé</source>
        <translation>&amp;Advanced</translation>
    </message>
    <message>
        <source>&amp;Suppirmer &gt; 250Ko</source>
        <translation>&amp;Delete &gt; 250KB</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;HowTo...</source>
        <translation>&amp;HowTo...</translation>
    </message>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>&amp;A propos...</source>
        <translation>&amp;About...</translation>
    </message>
    <message>
        <source>Conversion ressources Palvex  Audios :  </source>
        <translation>Palvex audio resources conversion:  </translation>
    </message>
    <message>
        <source>vers fichier MP3</source>
        <translation>to MP3 file</translation>
    </message>
    <message>
        <source>vers fichier WAV</source>
        <translation>to WAV file</translation>
    </message>
    <message>
        <source>Lecteur</source>
        <translation>Player</translation>
    </message>
    <message>
        <source>Fichiers audio Palvex</source>
        <translation>Palvex audio files</translation>
    </message>
    <message>
        <source>Progression de la conversion</source>
        <translation>Conversion progress</translation>
    </message>
    <message>
        <source>&amp;Start</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>Barre d'état</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>Palvex audio files :</source>
        <translation>Palvex audio files:</translation>
    </message>
    <message>
        <source>Sélection :</source>
        <translation>Selected:</translation>
    </message>
    <message>
        <source>Convertis :</source>
        <translation>Converted:</translation>
    </message>
    <message>
        <source>Sélectionnez un/des fichier(s) dans la liste ci-dessous,
puis cliquez sur "Start" pour démarrer la conversion...</source>
        <translation>Select one or more files in the list below,
then click "Start" to begin the conversion...</translation>
    </message>
    <message>
        <source>Cliquer sur "Start" pour convertir...</source>
        <translation>Click "Start" to convert...</translation>
    </message>
    <message>
        <source>Ecoute : </source>
        <translation>Listening: </translation>
    </message>
    <message>
        <source>La conversion a échoué pour %1 fichier(s) :
</source>
        <translation>Conversion failed for %1 file(s):
</translation>
    </message>
    <message>
        <source>
%1 : %2</source>
        <translation>
%1: %2</translation>
    </message>
    <message>
        <source>
… et %1 autre(s)</source>
        <translation>
… and %1 more</translation>
    </message>
    <message>
        <source>Un instant SVP. Conversion en cours...</source>
        <translation>One moment please. Converting...</translation>
    </message>
    <message>
        <source>Conversion(s) echouée(s) !!!</source>
        <translation>Conversion(s) failed!!!</translation>
    </message>
    <message>
        <source>Job terminé sans erreur.</source>
        <translation>Job finished without error.</translation>
    </message>
    <message>
        <source>Ecoute : jingle, touche "s" pour arrêter...</source>
        <translation>Listening: jingle, press "s" to stop...</translation>
    </message>
    <message>
        <source>Ecoute : Mirabo, touche "s" pour arrêter...</source>
        <translation>Listening: Mirabo, press "s" to stop...</translation>
    </message>
    <message>
        <source>Aucune ressource Palvex (.snr, .sns) dans les chemins donnés :
déposez vos fichiers ou dossiers sur cette fenêtre.</source>
        <translation>No Palvex resources (.snr, .sns) in the given paths:
drop your files or folders onto this window.</translation>
    </message>
    <message>
        <source>Introuvable(s) ou illisible(s), donc pas dans la liste :
</source>
        <translation>Not found or unreadable, so not in the list:
</translation>
    </message>
</context>
<context>
    <name>TfrmAb</name>
    <message>
        <source>Palvex Audio Converter v1.0</source>
        <translation>Palvex Audio Converter v1.0</translation>
    </message>
    <message>
        <source>décembre 2026 - l'équipe Palvex Audio Tools</source>
        <translation>December 2026 - the Palvex Audio Tools team</translation>
    </message>
    <message>
        <source>Codec EALayer3   décodeur externe</source>
        <translation>Codec EALayer3   external decoder</translation>
    </message>
    <message>
        <source>Musique : Studio Palvex Audio Tools (Palvex)</source>
        <translation>Music: Studio Palvex Audio Tools (Palvex)</translation>
    </message>
    <message>
        <source>Logiciel libre sous licence publique</source>
        <translation>Free software under the GNU General</translation>
    </message>
    <message>
        <source>générale GNU (GPL), version 3</source>
        <translation>Public License (GPL), version 3</translation>
    </message>
    <message>
        <source>ou toute version ultérieure.</source>
        <translation>or any later version.</translation>
    </message>
    <message>
        <source>www.gnu.org/licenses/gpl-3.0.fr.html</source>
        <translation>www.gnu.org/licenses/gpl-3.0.html</translation>
    </message>
    <message>
        <source>A propos...</source>
        <translation>About...</translation>
    </message>
</context>
<context>
    <name>TfrmH</name>
    <message>
        <source>Aide</source>
        <translation>Help</translation>
    </message>
</context>
<context>
    <name>TfrmSp</name>
    <message>
        <source>Dossier "Lib" non trouvé. L'application va se terminer.</source>
        <translation>Folder "Lib" not found. The application will now close.</translation>
    </message>
    <message>
        <source>Fichier "ealayer3.exe" non trouvé. L'application va se terminer.</source>
        <translation>File "ealayer3.exe" not found. The application will now close.</translation>
    </message>
    <message>
        <source>Fichier "libmpg123.dll" non trouvé. L'application va se terminer.</source>
        <translation>File "libmpg123.dll" not found. The application will now close.</translation>
    </message>
    <message>
        <source>Palvex Audio Converter v1.0</source>
        <translation>Palvex Audio Converter v1.0</translation>
    </message>
    <message>
        <source>Palvex Audio Tools - décembre 2026

</source>
        <translation>Palvex Audio Tools - December 2026

</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Start</translation>
    </message>
</context>
</TS>
