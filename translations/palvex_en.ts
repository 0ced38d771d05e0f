<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="fr_FR">
<context>
    <name>Cli</name>
    <message>
        <source>Afficher cette aide.</source>
        <translation>Show this help.</translation>
    </message>
    <message>
        <source>Afficher la version.</source>
        <translation>Show the version.</translation>
    </message>
    <message>
        <source>Usage : %1 %2 [options] %3
%4
</source>
        <translation>Usage: %1 %2 [options] %3
%4
</translation>
    </message>
    <message>
        <source>
Arguments :
</source>
        <translation>
Arguments:
</translation>
    </message>
    <message>
        <source>
Options :
</source>
        <translation>
Options:
</translation>
    </message>
    <message>
        <source>option inconnue : %1</source>
        <translation>unknown option: %1</translation>
    </message>
    <message>
        <source> (dans « %1 »)</source>
        <translation> (in &quot;%1&quot;)</translation>
    </message>
    <message>
        <source>valeur manquante après %1</source>
        <translation>missing value after %1</translation>
    </message>
    <message>
        <source>arguments invalides (%1)</source>
        <translation>invalid arguments (%1)</translation>
    </message>
    <message>
        <source>Usage : %1 [--] [CHEMIN...]
        %1 convert [options] [--] [CHEMIN...]
        %1 --help | --version

Sans commande, le programme ouvre sa fenêtre (il lui faut une session graphique ;
les options de Qt telles que -platform sont acceptées) avec les ressources des
CHEMINs donnés (un fichier quelle que soit son extension, un dossier avec ses
sous-dossiers), ou sans CHEMIN celles de son dossier PalvexRES.

Commandes :
</source>
        <translation>Usage: %1 [--] [PATH...]
       %1 convert [options] [--] [PATH...]
       %1 --help | --version

Without a command, the program opens its window (it needs a graphical session;
Qt&apos;s options such as -platform are accepted) with the resources of the given
PATHs (a file whatever its extension, a folder with its subfolders), or without
PATH those of its PalvexRES folder.

Commands:
</translation>
    </message>
    <message>
        <source>  convert  %1
           Aide : %2 convert --help
</source>
        <translation>  convert  %1
           Help: %2 convert --help
</translation>
    </message>
    <message>
        <source>%1 : la fenêtre a besoin d&apos;une session graphique (ni DISPLAY ni WAYLAND_DISPLAY) ; sans fenêtre, utilisez « %1 convert » (voir « %1 --help »).
</source>
        <translation>%1: the window needs a graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set); without a window, use &quot;%1 convert&quot; (see &quot;%1 --help&quot;).
</translation>
    </message>
    <message>
        <source>%1 : argument inattendu : %2

</source>
        <translation>%1: unexpected argument: %2

</translation>
    </message>
    <message>
        <source>Tags : chaque sortie porte le nom complet de sa ressource sans son extension (titre), le
programme et sa version, et le nom exact du fichier de ressource (PALVEX_SOURCE ; octets
hors UTF-8 et &quot;%&quot; en %XX) : ID3v2.4 pour le MP3, LIST/INFO et ID3 pour le WAV,
commentaires Vorbis pour le FLAC. Un tag impossible à écrire donne une ligne
« avertissement », pas un échec.

</source>
        <translation>Tags: every output carries the full name of its resource without its extension (title),
the program and its version, and the exact file name of the resource (PALVEX_SOURCE; bytes
that are not UTF-8 and &quot;%&quot; as %XX): ID3v2.4 for MP3, LIST/INFO and ID3 for WAV,
Vorbis comments for FLAC. A tag that cannot be written gives a &quot;warning&quot;
line, not a failure.

</translation>
    </message>
    <message>
        <source>Convertir en MP3 (par défaut) : -f mp3.</source>
        <translation>Convert to MP3 (the default): -f mp3.</translation>
    </message>
    <message>
        <source>Convertir en WAV : -f wav.</source>
        <translation>Convert to WAV: -f wav.</translation>
    </message>
    <message>
        <source>Niveau de compression FLAC, de 0 (rapide) à 8 (plus petit). Par défaut : 5.</source>
        <translation>FLAC compression level, from 0 (fast) to 8 (smallest). Default: 5.</translation>
    </message>
    <message>
        <source>Ne pas écrire de tags : les sorties restent telles que le décodeur les a écrites.</source>
        <translation>Write no tags: the outputs stay exactly as the decoder wrote them.</translation>
    </message>
    <message>
        <source>Dossier de sortie, créé s&apos;il manque. Par défaut : le dossier Mp3 ou Wave du programme.</source>
        <translation>Output folder, created when missing. Default: the program&apos;s Mp3 or Wave folder.</translation>
    </message>
    <message>
        <source>DOSSIER</source>
        <translation>FOLDER</translation>
    </message>
    <message>
        <source>Parcourir aussi les sous-dossiers, reproduits sous le dossier de sortie.</source>
        <translation>Walk the subfolders too, reproduced under the output folder.</translation>
    </message>
    <message>
        <source>Nombre de décodeurs à la fois. Par défaut : le nombre de processeurs disponibles.</source>
        <translation>Number of decoders at a time. Default: the number of available processors.</translation>
    </message>
    <message>
        <source>Laisser une sortie qui existe et n&apos;est pas vide (comptée comme ignorée).</source>
        <translation>Leave an output that exists and is not empty (counted as skipped).</translation>
    </message>
    <message>
        <source>Afficher ce qui serait converti, et vers quoi, sans rien convertir (une liste à lire, noms échappés ; pour un script : -0).</source>
        <translation>Show what would be converted, and to what, without converting anything (a list to read, names escaped; for a script: -0).</translation>
    </message>
    <message>
        <source>Avec -n : chaque fichier à convertir en un enregistrement ENTRÉE NUL SORTIE NUL, octets exacts, pour un script (comme find -print0).</source>
        <translation>With -n: each file to convert as one record INPUT NUL OUTPUT NUL, exact bytes, for a script (like find -print0).</translation>
    </message>
    <message>
        <source>N&apos;afficher que les erreurs et le bilan.</source>
        <translation>Show only the errors and the summary.</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1 h %2 min %3 s</source>
        <translation>%1 h %2 min %3 s</translation>
    </message>
    <message>
        <source>ok %1 -&gt; %2
</source>
        <translation>ok %1 -&gt; %2
</translation>
    </message>
    <message>
        <source>échec %1 : %2
</source>
        <translation>failed %1: %2
</translation>
    </message>
    <message>
        <source>%1/%2 fichiers</source>
        <translation>%1/%2 files</translation>
    </message>
    <message>
        <source>%1 échec(s)</source>
        <translation>%1 failure(s)</translation>
    </message>
    <message>
        <source>%1 fichiers/s</source>
        <translation>%1 files/s</translation>
    </message>
    <message>
        <source>reste %1</source>
        <translation>%1 left</translation>
    </message>
    <message>
        <source>%1 : %2 converti(s), %3 échec(s), %4 ignoré(s)</source>
        <translation>%1: %2 converted, %3 failed, %4 skipped</translation>
    </message>
    <message>
        <source>Interrompu</source>
        <translation>Interrupted</translation>
    </message>
    <message>
        <source>Terminé</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>, %1 non traité(s)</source>
        <translation>, %1 not processed</translation>
    </message>
    <message>
        <source>, %1 dossier(s) illisible(s)</source>
        <translation>, %1 unreadable folder(s)</translation>
    </message>
    <message>
        <source> en %1.
</source>
        <translation> in %1.
</translation>
    </message>
    <message>
        <source>Chaque décodeur écrit sous un nom temporaire caché (.NOM.part-XXXXXX-XXXXXX.mp3) renommé en NOM.mp3
une fois la conversion réussie ; ceux qu&apos;un arrêt brutal laisse sont supprimés à la prochaine
exécution. Les caractères de contrôle des noms sont affichés échappés (\n, \033...).

Codes de sortie :
  0    aucun échec
  1    au moins un fichier n&apos;a pas pu être converti
  2    erreur d&apos;utilisation, CHEMIN introuvable ou dossier de sortie impossible à créer
  3    décodeur ou bibliothèque absent, décodeur non exécutable ou impossible à lancer
  130  interrompu (Ctrl+C ou SIGTERM) : décodeurs arrêtés, sorties partielles supprimées
</source>
        <translation>Each decoder writes under a hidden temporary name (.NAME.part-XXXXXX-XXXXXX.mp3) renamed to NAME.mp3
once the conversion has succeeded; those that a crash leaves are removed at the next run.
Control characters in names are shown escaped (\n, \033...).

Exit codes:
  0    no failure
  1    at least one file could not be converted
  2    usage error, PATH not found or output folder that cannot be created
  3    decoder or library missing, decoder not executable or cannot be started
  130  interrupted (Ctrl+C or SIGTERM): decoders stopped, partial outputs removed
</translation>
    </message>
    <message>
        <source>%1 convert : </source>
        <translation>%1 convert: </translation>
    </message>
    <message>
        <source>-m et -w s&apos;excluent</source>
        <translation>-m and -w exclude each other</translation>
    </message>
    <message>
        <source>-0 ne sert qu&apos;avec -n</source>
        <translation>-0 is only for use with -n</translation>
    </message>
    <message>
        <source>%1 décodeurs à la fois au plus (au lieu de %2) : la limite de fichiers ouverts ne permet pas plus.
</source>
        <translation>%1 decoders at a time at most (instead of %2): the open-file limit allows no more.
</translation>
    </message>
    <message>
        <source>chemin introuvable : %1
</source>
        <translation>path not found: %1
</translation>
    </message>
    <message>
        <source>accès refusé : %1
</source>
        <translation>access denied: %1
</translation>
    </message>
    <message>
        <source>chemin inaccessible : %1 (%2)
</source>
        <translation>path not reachable: %1 (%2)
</translation>
    </message>
    <message>
        <source>ni fichier ordinaire ni dossier (tube, périphérique ou socket) : %1
</source>
        <translation>neither a regular file nor a folder (pipe, device or socket): %1
</translation>
    </message>
    <message>
        <source>Dossier &quot;Lib&quot; non trouvé : %1</source>
        <translation>Folder &quot;Lib&quot; not found: %1</translation>
    </message>
    <message>
        <source>Fichier &quot;ealayer3.exe&quot; non trouvé : %1</source>
        <translation>File &quot;ealayer3.exe&quot; not found: %1</translation>
    </message>
    <message>
        <source>Fichier &quot;ealayer3.exe&quot; non exécutable : %1</source>
        <translation>File &quot;ealayer3.exe&quot; not executable: %1</translation>
    </message>
    <message>
        <source>Fichier &quot;libmpg123.dll&quot; non trouvé : %1</source>
        <translation>File &quot;libmpg123.dll&quot; not found: %1</translation>
    </message>
    <message>
        <source>-o attend un dossier</source>
        <translation>-o expects a folder</translation>
    </message>
    <message>
        <source>dossier illisible : %1 (%2)</source>
        <translation>unreadable folder: %1 (%2)</translation>
    </message>
    <message>
        <source>Interrompu pendant la recherche des fichiers : rien n&apos;a été converti.</source>
        <translation>Interrupted while looking for the files: nothing was converted.</translation>
    </message>
    <message>
        <source>ignoré </source>
        <translation>skipped </translation>
    </message>
    <message>
        <source>Simulation interrompue.
</source>
        <translation>Dry run interrupted.
</translation>
    </message>
    <message>
        <source>Simulation : %1 fichier(s) à convertir, %2 ignoré(s).
</source>
        <translation>Dry run: %1 file(s) to convert, %2 skipped.
</translation>
    </message>
    <message>
        <source>impossible de créer le dossier de sortie %1 (%2)
</source>
        <translation>cannot create the output folder %1 (%2)
</translation>
    </message>
    <message>
        <source>dossier de sortie impossible à créer</source>
        <translation>output folder cannot be created</translation>
    </message>
    <message>
        <source>le décodeur ne peut pas être lancé : %1 (%2)</source>
        <translation>the decoder cannot be started: %1 (%2)</translation>
    </message>
    <message>
        <source>[--] [CHEMIN...]</source>
        <translation>[--] [PATH...]</translation>
    </message>
    <message>
        <source>%1 %2 : %3

</source>
        <translation>%1 %2: %3

</translation>
    </message>
    <message>
        <source>Lancer ce décodeur au lieu de ealayer3.exe (voir Dossiers).</source>
        <translation>Run this decoder instead of ealayer3.exe (see Folders).</translation>
    </message>
    <message>
        <source>avertissement %1 : %2
</source>
        <translation>warning %1: %2
</translation>
    </message>
    <message>
        <source>  CHEMIN  Un fichier de ressource (quelle que soit son extension) ou un dossier (ses
          fichiers *.snr et *.sns). Par défaut : le dossier des ressources,
          %1
          Après --, un nom qui commence par &quot;-&quot; est un chemin.
</source>
        <translation>  PATH    A resource file (whatever its extension) or a folder (its *.snr and *.sns
          files). Default: the resource folder,
          %1
          After --, a name starting with &quot;-&quot; is a path.
</translation>
    </message>
    <message>
        <source>
Dossiers (créés s&apos;ils manquent quand aucun CHEMIN n&apos;est donné) :
  ressources  %1
  MP3         %2
  WAV         %3
Le décodeur ealayer3.exe et sa bibliothèque libmpg123.dll sont pris, dans cet ordre :
  1. avec --decoder CHEMIN, ce programme (sa bibliothèque n&apos;est pas vérifiée) ;
  2. dans le dossier des décodeurs de l&apos;utilisateur, s&apos;il contient ealayer3.exe :
     %4
  3. dans le dossier Lib du programme : %5
</source>
        <translation>
Folders (created when missing if no PATH is given):
  resources   %1
  MP3         %2
  WAV         %3
The ealayer3.exe decoder and its library libmpg123.dll are taken, in this order:
  1. with --decoder PATH, that program (its library is not checked);
  2. from the user&apos;s decoder folder, if it holds ealayer3.exe:
     %4
  3. from the program&apos;s Lib folder: %5
</translation>
    </message>
    <message>
        <source>un seul format à la fois : -m, -w et -f</source>
        <translation>only one format at a time: -m, -w and -f</translation>
    </message>
    <message>
        <source>le dossier des ressources est vide : %1
Exportez-y vos ressources sonores Palvex (fichiers .snr ou .sns), puis relancez la commande.
</source>
        <translation>the resource folder is empty: %1
Export your Palvex sound resources (.snr or .sns files) into it, then run the command again.
</translation>
    </message>
    <message>
        <source>impossible de créer le dossier des ressources %1 (%2)
</source>
        <translation>cannot create the resource folder %1 (%2)
</translation>
    </message>
    <message>
        <source>--decoder attend un programme</source>
        <translation>--decoder expects a program</translation>
    </message>
    <message>
        <source>décodeur non trouvé : %1</source>
        <translation>decoder not found: %1</translation>
    </message>
    <message>
        <source>décodeur non exécutable : %1</source>
        <translation>decoder not executable: %1</translation>
    </message>
    <message>
        <source>Convertit des ressources Palvex (.snr, .sns) en MP3, en WAV ou en FLAC
avec le décodeur ealayer3.exe, sans fenêtre.</source>
        <translation>Converts Palvex resources (.snr, .sns) to MP3, WAV or FLAC
with the ealayer3.exe decoder, without a window.</translation>
    </message>
    <message>
        <source>CHEMIN</source>
        <translation>PATH</translation>
    </message>
    <message>
        <source>%1 : la fenêtre ne peut pas être chargée : %2
</source>
        <translation>%1: the window cannot be loaded: %2
</translation>
    </message>
    <message>
        <source>Format de sortie : mp3 (par défaut), wav, flac (sans perte) ou opus ; ce que le décodeur n&apos;écrit pas lui-même est encodé à partir de son WAV. Dossier par défaut : Mp3 pour mp3 et opus, Wave pour wav et flac.</source>
        <translation>Output format: mp3 (the default), wav, flac (lossless) or opus; what the decoder does not write itself is encoded from its WAV. Default folder: Mp3 for mp3 and opus, Wave for wav and flac.</translation>
    </message>
    <message>
        <source>FLAC : décoder ce qui est encodé et le comparer au WAV ; une différence fait échouer le fichier.</source>
        <translation>FLAC: decode what is encoded and compare it with the WAV; a difference fails the file.</translation>
    </message>
    <message>
        <source>Qualité VBR de LAME quand le programme encode le MP3, de 0 (meilleure) à 9. Par défaut : 2.</source>
        <translation>LAME&apos;s VBR quality when the program encodes the MP3, from 0 (best) to 9. Default: 2.</translation>
    </message>
    <message>
        <source>Débit Opus en kbit/s, de 6 à 256. Par défaut : 128.</source>
        <translation>Opus bit rate in kbit/s, from 6 to 256. Default: 128.</translation>
    </message>
    <message>
        <source>Comment lancer le décodeur : ealayer3 (par défaut), wav (-o SORTIE ENTRÉE, écrit du WAV) ou un profil à vous (voir Profils de décodeur).</source>
        <translation>How to run the decoder: ealayer3 (the default), wav (-o OUTPUT INPUT, writes WAV) or a profile of your own (see Decoder profiles).</translation>
    </message>
    <message>
        <source>NOM</source>
        <translation>NAME</translation>
    </message>
    <message>
        <source>%1 attend un nombre entier de %2 à %3, pas « %4 »</source>
        <translation>%1 expects a whole number from %2 to %3, not &quot;%4&quot;</translation>
    </message>
    <message>
        <source>-f attend %1, pas « %2 »</source>
        <translation>-f expects %1, not &quot;%2&quot;</translation>
    </message>
    <message>
        <source>--verify ne sert qu&apos;avec -f flac</source>
        <translation>--verify is only for use with -f flac</translation>
    </message>
    <message>
        <source>--decoder-profile attend un nom</source>
        <translation>--decoder-profile expects a name</translation>
    </message>
    <message>
        <source>
Profils de décodeur (comment lancer le décodeur) :
  ealayer3  ENTRÉE -m|-w -o SORTIE : écrit MP3 et WAV (par défaut)
  wav       -o SORTIE ENTRÉE : n&apos;écrit que du WAV
  les vôtres : %1NOM.conf, par exemple :
      [decoder]
      program=/chemin/du/decodeur
      arguments=-o, {output}, {input}
      writes=wav
      output=file
    arguments : une liste séparée par des virgules, avec {input}, {output} et {switch} (remplacé
    par switch-mp3= ou switch-wav= quand writes=&quot;mp3, wav&quot;) ; output=stdout : le décodeur écrit
    sur sa sortie standard (sans {output}). Aucun shell n&apos;est lancé.
  Sans --decoder-profile : le profil nommé dans %2 (profile=NOM), sinon ealayer3.
Ce que le décodeur n&apos;écrit pas (FLAC, Opus, le MP3 d&apos;un décodeur WAV) est encodé par le programme
à partir du WAV du décodeur (LAME, libFLAC, libopusenc), tags compris (commentaires Vorbis pour
l&apos;Opus) ; le MP3 qu&apos;écrit le décodeur est gardé tel quel.
</source>
        <translation>
Decoder profiles (how the decoder is run):
  ealayer3  INPUT -m|-w -o OUTPUT: writes MP3 and WAV (the default)
  wav       -o OUTPUT INPUT: writes only WAV
  your own: %1NAME.conf, for example:
      [decoder]
      program=/path/to/decoder
      arguments=-o, {output}, {input}
      writes=wav
      output=file
    arguments: a comma-separated list, with {input}, {output} and {switch} (replaced
    by switch-mp3= or switch-wav= when writes=&quot;mp3, wav&quot;); output=stdout: the decoder writes
    on its standard output (no {output}). No shell is ever run.
  Without --decoder-profile: the profile named in %2 (profile=NAME), else ealayer3.
What the decoder does not write (FLAC, Opus, MP3 from a WAV-only decoder) is encoded by the
program from the decoder&apos;s WAV (LAME, libFLAC, libopusenc), tags included (Vorbis comments
for Opus); an MP3 the decoder writes is kept as it is.
</translation>
    </message>
</context>
<context>
    <name>Convert</name>
    <message>
        <source>Fichier &quot;ealayer3.exe&quot; inutilisable : %1 (%2)</source>
        <translation>File &quot;ealayer3.exe&quot; unusable: %1 (%2)</translation>
    </message>
    <message>
        <source>lien qui ne mène à aucun fichier</source>
        <translation>a link that leads to no file</translation>
    </message>
    <message>
        <source>c&apos;est un dossier</source>
        <translation>it is a folder</translation>
    </message>
    <message>
        <source>ce n&apos;est pas un fichier ordinaire</source>
        <translation>not a regular file</translation>
    </message>
    <message>
        <source>arrêté par le signal %1 (SIG%2)</source>
        <translation>stopped by signal %1 (SIG%2)</translation>
    </message>
    <message>
        <source>arrêté par le signal %1</source>
        <translation>stopped by signal %1</translation>
    </message>
    <message>
        <source>la sortie serait le fichier d&apos;entrée lui-même</source>
        <translation>the output would be the input file itself</translation>
    </message>
    <message>
        <source>interrompu</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>code de sortie %1</source>
        <translation>exit code %1</translation>
    </message>
    <message>
        <source>des processus du décodeur tournaient encore à sa fin (arrêtés)</source>
        <translation>processes of the decoder were still running at its end (stopped)</translation>
    </message>
    <message>
        <source>aucun fichier produit</source>
        <translation>no file produced</translation>
    </message>
    <message>
        <source>fichier produit vide</source>
        <translation>empty file produced</translation>
    </message>
    <message>
        <source>fichier temporaire impossible à créer (%1)</source>
        <translation>temporary file cannot be created (%1)</translation>
    </message>
    <message>
        <source>sortie impossible à mettre en place (%1)</source>
        <translation>output cannot be put in place (%1)</translation>
    </message>
    <message>
        <source>tags non écrits (%1)</source>
        <translation>tags not written (%1)</translation>
    </message>
    <message>
        <source>écriture du tag impossible</source>
        <translation>the tag cannot be written</translation>
    </message>
    <message>
        <source>WAV illisible (%1)</source>
        <translation>unreadable WAV (%1)</translation>
    </message>
    <message>
        <source>pas d&apos;en-tête RIFF/WAVE</source>
        <translation>no RIFF/WAVE header</translation>
    </message>
    <message>
        <source>pas de bloc data</source>
        <translation>no data chunk</translation>
    </message>
    <message>
        <source>bloc data avant le bloc fmt</source>
        <translation>data chunk before the fmt chunk</translation>
    </message>
    <message>
        <source>bloc fmt trop court</source>
        <translation>fmt chunk too short</translation>
    </message>
    <message>
        <source>bloc fmt tronqué</source>
        <translation>fmt chunk cut short</translation>
    </message>
    <message>
        <source>pas du PCM entier</source>
        <translation>not integer PCM</translation>
    </message>
    <message>
        <source>nombre de canaux</source>
        <translation>number of channels</translation>
    </message>
    <message>
        <source>taille d&apos;échantillon</source>
        <translation>sample size</translation>
    </message>
    <message>
        <source>fréquence d&apos;échantillonnage</source>
        <translation>sample rate</translation>
    </message>
    <message>
        <source>bloc tronqué</source>
        <translation>chunk cut short</translation>
    </message>
    <message>
        <source>encodage FLAC impossible (%1)</source>
        <translation>FLAC encoding failed (%1)</translation>
    </message>
    <message>
        <source>aucune trame MPEG lisible</source>
        <translation>no readable MPEG frame</translation>
    </message>
    <message>
        <source>fichier WAV illisible</source>
        <translation>unreadable WAV file</translation>
    </message>
    <message>
        <source>fichier FLAC illisible</source>
        <translation>unreadable FLAC file</translation>
    </message>
    <message>
        <source>la sortie n&apos;est pas un fichier ordinaire</source>
        <translation>the output is not a regular file</translation>
    </message>
    <message>
        <source>le décodeur du profil « %1 » n&apos;écrit que du MP3 : pas de %2</source>
        <translation>the decoder of profile &quot;%1&quot; writes only MP3: no %2</translation>
    </message>
    <message>
        <source>vérification FLAC échouée : le FLAC décodé diffère du WAV</source>
        <translation>FLAC verification failed: the decoded FLAC differs from the WAV</translation>
    </message>
    <message>
        <source>encodage MP3 impossible (LAME : %1)</source>
        <translation>cannot encode the MP3 (LAME: %1)</translation>
    </message>
    <message>
        <source>le MP3 ne porte qu&apos;un ou deux canaux, pas %1</source>
        <translation>MP3 carries one or two channels, not %1</translation>
    </message>
    <message>
        <source>encodage Opus impossible (%1)</source>
        <translation>cannot encode the Opus file (%1)</translation>
    </message>
    <message>
        <source>rien à encoder</source>
        <translation>nothing to encode</translation>
    </message>
    <message>
        <source>%1 ou %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>fichier Opus illisible</source>
        <translation>unreadable Opus file</translation>
    </message>
    <message>
        <source>encodeurs introuvables : %1</source>
        <translation>encoders not found: %1</translation>
    </message>
</context>
<context>
    <name>Process</name>
    <message>
        <source>Le fichier spécifié est introuvable.</source>
        <translation>The specified file was not found.</translation>
    </message>
    <message>
        <source>Accès refusé.</source>
        <translation>Access denied.</translation>
    </message>
    <message>
        <source>Ce fichier n&apos;est pas un programme exécutable valide.</source>
        <translation>This file is not a valid executable program.</translation>
    </message>
    <message>
        <source>Le chemin d&apos;accès spécifié est introuvable.</source>
        <translation>The specified path was not found.</translation>
    </message>
    <message>
        <source>Le nom de fichier est trop long.</source>
        <translation>The file name is too long.</translation>
    </message>
    <message>
        <source>Trop de liens symboliques dans le chemin d&apos;accès.</source>
        <translation>Too many symbolic links in the path.</translation>
    </message>
    <message>
        <source>Le fichier est en cours d&apos;utilisation.</source>
        <translation>The file is in use.</translation>
    </message>
    <message>
        <source>Ressources système insuffisantes pour lancer le programme.</source>
        <translation>Not enough system resources to start the program.</translation>
    </message>
    <message>
        <source>La liste d&apos;arguments est trop longue.</source>
        <translation>The argument list is too long.</translation>
    </message>
    <message>
        <source>Le fichier existe déjà.</source>
        <translation>The file already exists.</translation>
    </message>
    <message>
        <source>Le système de fichiers est en lecture seule.</source>
        <translation>The file system is read-only.</translation>
    </message>
    <message>
        <source>Trop de fichiers ouverts par le programme.</source>
        <translation>Too many files open in the program.</translation>
    </message>
    <message>
        <source>Trop de fichiers ouverts sur le système.</source>
        <translation>Too many files open on the system.</translation>
    </message>
    <message>
        <source>Il n&apos;y a plus assez d&apos;espace sur le disque.</source>
        <translation>There is not enough space left on the disk.</translation>
    </message>
    <message>
        <source>Le quota d&apos;espace disque est dépassé.</source>
        <translation>The disk quota is exceeded.</translation>
    </message>
    <message>
        <source>Le fichier est trop volumineux.</source>
        <translation>The file is too large.</translation>
    </message>
    <message>
        <source>Le chemin désigne un dossier.</source>
        <translation>The path names a folder.</translation>
    </message>
    <message>
        <source>Le dossier n&apos;est pas vide.</source>
        <translation>The folder is not empty.</translation>
    </message>
    <message>
        <source>Impossible de déplacer le fichier vers un autre système de fichiers.</source>
        <translation>The file cannot be moved to another file system.</translation>
    </message>
    <message>
        <source>Trop de liens vers ce fichier ou ce dossier.</source>
        <translation>Too many links to this file or folder.</translation>
    </message>
    <message>
        <source>La ressource demandée est occupée.</source>
        <translation>The requested resource is busy.</translation>
    </message>
    <message>
        <source>Erreur d&apos;entrée/sortie sur le périphérique.</source>
        <translation>Input/output error on the device.</translation>
    </message>
    <message>
        <source>Le périphérique est introuvable.</source>
        <translation>The device was not found.</translation>
    </message>
    <message>
        <source>Paramètre incorrect.</source>
        <translation>Invalid parameter.</translation>
    </message>
    <message>
        <source>Le fichier est trop grand pour être traité.</source>
        <translation>The file is too large to be processed.</translation>
    </message>
    <message>
        <source>L&apos;opération a été interrompue.</source>
        <translation>The operation was interrupted.</translation>
    </message>
    <message>
        <source>Descripteur de fichier non valide.</source>
        <translation>Invalid file descriptor.</translation>
    </message>
    <message>
        <source>Le fichier n&apos;est plus accessible sur le partage réseau.</source>
        <translation>The file is no longer reachable on the network share.</translation>
    </message>
    <message>
        <source>La connexion au partage réseau a été perdue.</source>
        <translation>The connection to the network share was lost.</translation>
    </message>
    <message>
        <source>Le canal de communication a été fermé.</source>
        <translation>The communication channel was closed.</translation>
    </message>
    <message>
        <source>Opération non prise en charge.</source>
        <translation>Operation not supported.</translation>
    </message>
    <message>
        <source>Une bibliothèque partagée nécessaire est absente ou endommagée.</source>
        <translation>A required shared library is missing or damaged.</translation>
    </message>
    <message>
        <source>Aucun verrou disponible.</source>
        <translation>No lock available.</translation>
    </message>
    <message>
        <source>Erreur système n° %1 (%2).</source>
        <translation>System error no. %1 (%2).</translation>
    </message>
    <message>
        <source>Erreur système n° %1.</source>
        <translation>System error no. %1.</translation>
    </message>
    <message>
        <source>L&apos;interpréteur du script est introuvable : %1</source>
        <translation>The script&apos;s interpreter was not found: %1</translation>
    </message>
    <message>
        <source>Le programme ne peut pas être chargé : son chargeur ou une bibliothèque est introuvable.</source>
        <translation>The program cannot be loaded: its loader or a library was not found.</translation>
    </message>
    <message>
        <source>Un programme lancé précédemment est toujours en cours.</source>
        <translation>A program started earlier is still running.</translation>
    </message>
</context>
<context>
    <name>TApplication</name>
    <message>
        <source>Erreur inattendue.</source>
        <translation>Unexpected error.</translation>
    </message>
</context>
<context>
    <name>TDecoderProfile</name>
    <message>
        <source>nom de profil de décodeur invalide : « %1 »</source>
        <translation>invalid decoder profile name: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>profil de décodeur inconnu : « %1 » (intégrés : %2 ; les vôtres : %3NOM.conf)</source>
        <translation>unknown decoder profile: &quot;%1&quot; (built in: %2; your own: %3NAME.conf)</translation>
    </message>
    <message>
        <source>syntaxe INI illisible</source>
        <translation>unreadable INI syntax</translation>
    </message>
    <message>
        <source>program= est vide</source>
        <translation>program= is empty</translation>
    </message>
    <message>
        <source>aucun programme : ajoutez program= ou donnez --decoder</source>
        <translation>no program: add program= or give --decoder</translation>
    </message>
    <message>
        <source>programme introuvable dans PATH : « %1 »</source>
        <translation>program not found in PATH: &quot;%1&quot;</translation>
    </message>
    <message>
        <source>output attend file ou stdout, pas « %1 »</source>
        <translation>output expects file or stdout, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>writes attend mp3, wav ou « mp3, wav », pas « %1 »</source>
        <translation>writes expects mp3, wav or &quot;mp3, wav&quot;, not &quot;%1&quot;</translation>
    </message>
    <message>
        <source>writes attend mp3, wav ou « mp3, wav »</source>
        <translation>writes expects mp3, wav or &quot;mp3, wav&quot;</translation>
    </message>
    <message>
        <source>aucun argument : arguments= doit contenir au moins {input}</source>
        <translation>no arguments: arguments= must hold at least {input}</translation>
    </message>
    <message>
        <source>marque inconnue « %1 » dans arguments (connues : {input}, {output}, {switch})</source>
        <translation>unknown placeholder &quot;%1&quot; in arguments (known: {input}, {output}, {switch})</translation>
    </message>
    <message>
        <source>arguments sans {input}</source>
        <translation>arguments without {input}</translation>
    </message>
    <message>
        <source>arguments sans {output} (ou output=stdout)</source>
        <translation>arguments without {output} (or output=stdout)</translation>
    </message>
    <message>
        <source>{output} avec output=stdout : le décodeur écrit sur sa sortie standard</source>
        <translation>{output} with output=stdout: the decoder writes on its standard output</translation>
    </message>
    <message>
        <source>{switch} dans arguments, mais pas de switch-mp3=</source>
        <translation>{switch} in arguments, but no switch-mp3=</translation>
    </message>
    <message>
        <source>{switch} dans arguments, mais pas de switch-wav=</source>
        <translation>{switch} in arguments, but no switch-wav=</translation>
    </message>
    <message>
        <source>le décodeur écrit MP3 et WAV : arguments doit contenir {switch}</source>
        <translation>the decoder writes MP3 and WAV: arguments must hold {switch}</translation>
    </message>
    <message>
        <source>attendu : profile=NOM</source>
        <translation>expected: profile=NAME</translation>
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
        <source>Impossible d&apos;ouvrir le fichier &quot;%1&quot; : %2</source>
        <translation>Cannot open the file &quot;%1&quot;: %2</translation>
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
        <source>ce n&apos;est pas un fichier.</source>
        <translation>not a file.</translation>
    </message>
    <message>
        <source>Le lecteur a été détruit pendant l&apos;ouverture du fichier.</source>
        <translation>The player was destroyed while the file was being opened.</translation>
    </message>
    <message>
        <source>ouverture interrompue.</source>
        <translation>opening interrupted.</translation>
    </message>
    <message>
        <source>délai d&apos;ouverture dépassé</source>
        <translation>opening timed out</translation>
    </message>
    <message>
        <source>Aucun fichier n&apos;est ouvert dans le lecteur.</source>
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
sous-dossier &quot;PalvexRES&quot;, puis relancez l&apos;application.</source>
        <translation>Export your Palvex sound resources into the
&quot;PalvexRES&quot; subfolder, then restart the application.</translation>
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
        <source>Jouer l&apos;&amp;Intro...</source>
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
        <translation>To MP3 files</translation>
    </message>
    <message>
        <source>vers fichier WAV</source>
        <translation>To WAV files</translation>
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
        <source>Barre d&apos;état</source>
        <translation>Status bar</translation>
    </message>
    <message>
        <source>Ligne de message</source>
        <translation>Message line</translation>
    </message>
    <message>
        <source>Boutons de commande</source>
        <translation>Command buttons</translation>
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
puis cliquez sur &quot;Start&quot; pour démarrer la conversion...</source>
        <translation>Select one or more files in the list below,
then click &quot;Start&quot; to begin the conversion...</translation>
    </message>
    <message>
        <source>Cliquer sur &quot;Start&quot; pour convertir...</source>
        <translation>Click &quot;Start&quot; to convert...</translation>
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
        <translation>One or more conversions failed.</translation>
    </message>
    <message>
        <source>Job terminé sans erreur.</source>
        <translation>Job finished without error.</translation>
    </message>
    <message>
        <source>Ecoute : jingle, touche &quot;s&quot; pour arrêter...</source>
        <translation>Listening: jingle, press &quot;s&quot; to stop...</translation>
    </message>
    <message>
        <source>Ecoute : Mirabo, touche &quot;s&quot; pour arrêter...</source>
        <translation>Listening: Mirabo, press &quot;s&quot; to stop...</translation>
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
    <message>
        <source>Aucun programme n&apos;est là pour ouvrir le dossier des ressources. Il se trouve ici :
%1</source>
        <translation>No program is there to open the resource folder. It is here:
%1</translation>
    </message>
    <message>
        <source>avertissement : %1 : tags non écrits (%2)</source>
        <translation>warning: %1: tags not written (%2)</translation>
    </message>
</context>
<context>
    <name>TfrmAb</name>
    <message>
        <source>Palvex Audio Converter v1.0</source>
        <translation>Palvex Audio Converter v1.0</translation>
    </message>
    <message>
        <source>décembre 2026 - l&apos;équipe Palvex Audio Tools</source>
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
        <source>L&apos;application va se terminer.</source>
        <translation>The application will now close.</translation>
    </message>
    <message>
        <source>Dossier &quot;Lib&quot; non trouvé. L&apos;application va se terminer.</source>
        <translation>Folder &quot;Lib&quot; not found. The application will now close.</translation>
    </message>
    <message>
        <source>Fichier &quot;ealayer3.exe&quot; non trouvé. L&apos;application va se terminer.</source>
        <translation>File &quot;ealayer3.exe&quot; not found. The application will now close.</translation>
    </message>
    <message>
        <source>Fichier &quot;libmpg123.dll&quot; non trouvé. L&apos;application va se terminer.</source>
        <translation>File &quot;libmpg123.dll&quot; not found. The application will now close.</translation>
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
    <message>
        <source>Profil de décodeur refusé : %1
L&apos;application va se terminer.</source>
        <translation>Decoder profile refused: %1
The application will now close.</translation>
    </message>
    <message>
        <source>Décodeur du profil « %1 » non trouvé : %2
L&apos;application va se terminer.</source>
        <translation>Decoder of profile &quot;%1&quot; not found: %2
The application will now close.</translation>
    </message>
</context>
<context>
    <name>Wine</name>
    <message>
        <source>Démarrage de Wine pour le décodeur Windows...</source>
        <translation>Starting Wine for the Windows decoder...</translation>
    </message>
    <message>
        <source>Le décodeur %1 est un programme Windows (64 bits) : il faut Wine pour le lancer, et Wine est introuvable. Installez le paquet wine64 (en root : apt install wine64).</source>
        <translation>The decoder %1 is a Windows program (64-bit): it needs Wine to run, and Wine cannot be found. Install the wine64 package (as root: apt install wine64).</translation>
    </message>
    <message>
        <source>Le décodeur %1 est un programme Windows 32 bits : il faut Wine 32 bits pour le lancer, et il est introuvable. Installez le paquet wine32 (en root : dpkg --add-architecture i386, apt update, puis apt install wine32:i386).</source>
        <translation>The decoder %1 is a 32-bit Windows program: it needs 32-bit Wine to run, and it cannot be found. Install the wine32 package (as root: dpkg --add-architecture i386, apt update, then apt install wine32:i386).</translation>
    </message>
    <message>
        <source>Le décodeur %1 est un programme Windows 32 bits, mais cette machine ne peut pas exécuter de code 32 bits (le noyau refuse les programmes i386 : « Exec format error ») : Wine 32 bits ne peut pas démarrer. Prenez la version 64 bits du décodeur, ou une machine qui exécute le code 32 bits.</source>
        <translation>The decoder %1 is a 32-bit Windows program, but this machine cannot run 32-bit code (the kernel refuses i386 programs: “Exec format error”): 32-bit Wine cannot start. Use the 64-bit version of the decoder, or a machine that runs 32-bit code.</translation>
    </message>
    <message>
        <source>Préparation de Wine pour le décodeur Windows : création de son dossier (une quinzaine de secondes, la première fois seulement)...</source>
        <translation>Preparing Wine for the Windows decoder: making its folder (about fifteen seconds, the first time only)...</translation>
    </message>
    <message>
        <source>Wine n&apos;a pas pu démarrer : %1</source>
        <translation>Wine could not start: %1</translation>
    </message>
    <message>
        <source>interrompu</source>
        <translation>interrupted</translation>
    </message>
    <message>
        <source>wineboot a échoué (code %1)</source>
        <translation>wineboot failed (status %1)</translation>
    </message>
</context>
</TS>
