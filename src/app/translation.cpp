/*
 * Looks up interface texts by their English wording and returns them in the chosen language. A
 * constant table holds one row per text with one cell per language; find_row picks the row,
 * column_for the cell, and the translate functions join the two. When the language is Automatic,
 * the user's locale names are examined once and the result is kept for the rest of the run. A text
 * without a row comes back unchanged, so a missing translation shows up as English rather than as
 * a failure. set_status uses the same lookup for error messages and stores the result in a
 * StatusMessage.
 */
#include "app/translation.h"

#include <cctype>
#include <optional>
#include <string>

#include "platform/locale.h"

namespace pn {
namespace {

// Columns: Spanish, English, French, German, Italian.
constexpr TranslationRow rows[] = {
    // Cable Link tab and link messages.
    {{"Crear conexión", "Create connection", "Créer une connexion", "Verbindung erstellen", "Crea connessione"}},
    {{"Unirse por IP", "Join by IP", "Rejoindre par IP", "Per IP beitreten", "Unisciti tramite IP"}},
    {{"IP del otro PC (IPv4)", "Other PC's IP (IPv4)", "IP de l'autre PC (IPv4)", "IP des anderen PCs (IPv4)",
      "IP dell'altro PC (IPv4)"}},
    {{"Conecta dos PC de la misma red y después elige el intercambio en Tup-Fair.",
      "Connect two PCs on the same network, then choose Trade in Tup-Fair.",
      "Connectez deux PC du même réseau, puis choisissez l'échange dans Tup-Fair.",
      "Verbinde zwei PCs im selben Netzwerk und wähle dann in Tup-Fair den Tausch.",
      "Collega due PC della stessa rete, poi scegli lo scambio in Tup-Fair."}},
    {{"Inicia el juego antes de conectar.", "Start the game before connecting.", "Lancez le jeu avant de vous connecter.",
      "Starte das Spiel, bevor du dich verbindest.", "Avvia il gioco prima di connetterti."}},
    {{"Esperando al otro PC...", "Waiting for the other PC...", "En attente de l'autre PC...",
      "Warte auf den anderen PC...", "In attesa dell'altro PC..."}},
    {{"Conectando...", "Connecting...", "Connexion en cours...", "Verbindung wird hergestellt...",
      "Connessione in corso..."}},
    {{"Conectado", "Connected", "Connecté", "Verbunden", "Connesso"}},
    {{"Desconectado", "Disconnected", "Déconnecté", "Getrennt", "Disconnesso"}},
    {{"Desconectar", "Disconnect", "Déconnecter", "Trennen", "Disconnetti"}},
    {{"No se pudo iniciar la red.", "Network initialization failed.", "L'initialisation du réseau a échoué.",
      "Das Netzwerk konnte nicht initialisiert werden.", "Inizializzazione della rete non riuscita."}},
    {{"Datos de Cable Link no válidos.", "Invalid Cable Link data.", "Données Cable Link non valides.",
      "Ungültige Cable-Link-Daten.", "Dati Cable Link non validi."}},
    {{"Versión de Cable Link incompatible.", "Incompatible Cable Link version.", "Version de Cable Link incompatible.",
      "Inkompatible Cable-Link-Version.", "Versione di Cable Link incompatibile."}},
    {{"No se pudo crear la conexión.", "Could not create the connection.", "Impossible de créer la connexion.",
      "Die Verbindung konnte nicht erstellt werden.", "Impossibile creare la connessione."}},
    {{"No se pudo crear la conexión. Puede que el puerto esté en uso.",
      "Could not create the connection. The port may be in use.",
      "Impossible de créer la connexion. Le port est peut-être déjà utilisé.",
      "Die Verbindung konnte nicht erstellt werden. Der Port wird möglicherweise bereits verwendet.",
      "Impossibile creare la connessione. La porta potrebbe essere già in uso."}},
    {{"Introduce una dirección IPv4 válida.", "Enter a valid IPv4 address.", "Saisissez une adresse IPv4 valide.",
      "Gib eine gültige IPv4-Adresse ein.", "Inserisci un indirizzo IPv4 valido."}},
    {{"No se pudo conectar. Comprueba la IP y el permiso del cortafuegos para redes privadas.",
      "Could not connect. Check the IP and the private-network firewall permission.",
      "Connexion impossible. Vérifiez l'IP et l'autorisation du pare-feu pour les réseaux privés.",
      "Verbindung nicht möglich. Prüfe die IP und die Firewall-Freigabe für private Netzwerke.",
      "Impossibile connettersi. Controlla l'IP e l'autorizzazione del firewall per le reti private."}},
    {{"Se perdió la conexión.", "Connection lost.", "Connexion perdue.", "Verbindung verloren.", "Connessione persa."}},
    {{"Se agotó el tiempo de conexión.", "Connection timed out.", "Délai de connexion dépassé.",
      "Zeitüberschreitung der Verbindung.", "Tempo di connessione scaduto."}},

    // Tabs and Home tab.
    {{"Inicio", "Home", "Accueil", "Startseite", "Inizio"}},
    {{"Controles", "Controls", "Commandes", "Steuerung", "Comandi"}},
    {{"Pantalla y sonido", "Video and audio", "Vidéo et audio", "Bild und Ton", "Video e audio"}},
    {{"Jugar", "Play", "Jouer", "Spielen", "Gioca"}},
    {{"Continuar", "Resume", "Reprendre", "Fortsetzen", "Riprendi"}},
    {{"Reiniciar", "Restart", "Relancer", "Neu starten", "Ricomincia"}},
    // Short enough for the half-width button of the smallest window.
    {{"Al menú", "Back to menu", "Au menu", "Zum Menü", "Al menu"}},
    {{"Elegir ROM", "Select ROM", "Choisir la ROM", "ROM auswählen", "Scegli ROM"}},
    {{"Cambiar ROM", "Change ROM", "Changer de ROM", "ROM wechseln", "Cambia ROM"}},
    {{"Europa (.gba)", "Europe (.gba)", "Europe (.gba)", "Europa (.gba)", "Europa (.gba)"}},
    {{"ROM lista", "ROM ready", "ROM prête", "ROM bereit", "ROM pronta"}},
    {{"Importar partida", "Import save", "Importer une sauvegarde", "Spielstand importieren", "Importa salvataggio"}},
    {{"Abrir carpeta de partidas", "Open save folder", "Ouvrir les sauvegardes", "Speicherordner öffnen",
      "Apri cartella dei salvataggi"}},

    // Controls tab.
    {{"No hay ningún mando conectado", "No gamepad connected", "Aucune manette connectée", "Kein Controller verbunden",
      "Nessun controller collegato"}},
    {{"Mando activo", "Active gamepad", "Manette active", "Aktiver Controller", "Controller attivo"}},
    {{"Movimiento alternativo con WASD", "WASD movement alternative", "Déplacement alternatif avec WASD",
      "Alternative Bewegung mit WASD", "Movimento alternativo con WASD"}},
    {{"Quita W, A, S y D de la tabla para activar esta opción.",
      "Unassign W, A, S and D in the table to enable this option.",
      "Libérez W, A, S et D dans le tableau pour activer cette option.",
      "Entferne W, A, S und D aus der Tabelle, um diese Option zu aktivieren.",
      "Rimuovi W, A, S e D dalla tabella per attivare questa opzione."}},
    {{"Zona muerta del stick", "Stick deadzone", "Zone morte du stick", "Totzone des Sticks",
      "Zona morta dello stick"}},
    {{"Elige una asignación para cambiarla. Escape cancela.", "Select a binding to change it. Escape cancels.",
      "Sélectionnez une touche pour la modifier. Échap annule.", "Wähle eine Belegung, um sie zu ändern. Esc bricht ab.",
      "Seleziona un'assegnazione per cambiarla. Esc annulla."}},
    {{"Acción GBA", "GBA action", "Action GBA", "GBA-Aktion", "Azione GBA"}},
    {{"Teclado", "Keyboard", "Clavier", "Tastatur", "Tastiera"}},
    {{"Mando", "Gamepad", "Manette", "Controller", "Controller"}},
    {{"Pulsa una tecla...", "Press a key...", "Appuyez sur une touche...", "Drücke eine Taste...", "Premi un tasto..."}},
    {{"Pulsa un botón...", "Press a button...", "Appuyez sur un bouton...", "Drücke eine Controller-Taste...",
      "Premi un pulsante..."}},
    {{"Restablecer controles", "Reset controls", "Réinitialiser les commandes", "Steuerung zurücksetzen",
      "Ripristina comandi"}},

    // Video and audio tab.
    {{"Idioma de la aplicación", "Application language", "Langue de l'application", "Sprache der Anwendung",
      "Lingua dell'applicazione"}},
    {{"Automático", "Automatic", "Automatique", "Automatisch", "Automatico"}},
    {{"Pantalla completa (F11)", "Fullscreen (F11)", "Plein écran (F11)", "Vollbild (F11)", "Schermo intero (F11)"}},
    {{"Escalado entero", "Integer scaling", "Mise à l'échelle entière", "Ganzzahlige Skalierung", "Scala intera"}},
    {{"Pausar al cambiar de aplicación", "Pause when switching applications",
      "Mettre en pause lors d'un changement d'application", "Beim Wechsel der Anwendung pausieren",
      "Metti in pausa quando cambi applicazione"}},
    {{"Volumen", "Volume", "Volume", "Lautstärke", "Volume"}},
    {{"Silenciar", "Mute", "Couper le son", "Stumm", "Muto"}},
    {{"No hay ningún dispositivo de audio disponible.", "No audio device is available.",
      "Aucun périphérique audio n'est disponible.", "Kein Audiogerät verfügbar.",
      "Nessun dispositivo audio disponibile."}},

    // Status messages.
    {{"El juego ha llegado a una parte de la adaptación que aún no está terminada. Puedes volver al menú. Se "
      "conserva tu última partida guardada completa.",
      "The game reached an unfinished part of the port. You can return to the menu. Your last completed save is "
      "preserved.",
      "Le jeu a atteint une partie inachevée de l'adaptation. Vous pouvez revenir au menu. Votre dernière sauvegarde "
      "terminée est conservée.",
      "Das Spiel hat einen noch unfertigen Teil der Portierung erreicht. Du kannst zum Menü zurückkehren. Dein "
      "letzter vollständiger Spielstand bleibt erhalten.",
      "Il gioco ha raggiunto una parte non ancora completata del port. Puoi tornare al menu. L'ultimo salvataggio "
      "completato è conservato."}},
    {{"Error al enviar el audio. Comprueba el dispositivo de salida y elige Continuar.",
      "Audio delivery failed. Check the output device and choose Resume.",
      "La diffusion du son a échoué. Vérifiez le périphérique de sortie et choisissez Reprendre.",
      "Die Audioausgabe ist fehlgeschlagen. Prüfe das Ausgabegerät und wähle Fortsetzen.",
      "Invio dell'audio non riuscito. Controlla il dispositivo di uscita e scegli Riprendi."}},
    {{"Vuelve al menú antes de reemplazar la ROM o la partida.", "Return to the menu before replacing the ROM or save.",
      "Revenez au menu avant de remplacer la ROM ou la sauvegarde.",
      "Kehre zum Menü zurück, bevor du die ROM oder den Spielstand ersetzt.",
      "Torna al menu prima di sostituire la ROM o il salvataggio."}},
    {{"ROM importada y verificada.", "ROM imported and verified.", "ROM importée et vérifiée.",
      "ROM importiert und geprüft.", "ROM importata e verificata."}},
    {{"Partida importada. Se ha hecho una copia de seguridad de la partida válida anterior.",
      "Save imported. The previous valid save was backed up.",
      "Sauvegarde importée. La précédente sauvegarde valide a été copiée en réserve.",
      "Spielstand importiert. Der vorherige gültige Spielstand wurde gesichert.",
      "Salvataggio importato. È stata creata una copia del salvataggio valido precedente."}},
    {{"Se conserva la configuración existente. Los cambios de esta sesión no se guardarán.",
      "Existing settings are preserved. Changes in this session will not be saved.",
      "Les réglages existants sont conservés. Les modifications de cette session ne seront pas enregistrées.",
      "Die vorhandenen Einstellungen bleiben erhalten. Änderungen in dieser Sitzung werden nicht gespeichert.",
      "Le impostazioni esistenti sono conservate. Le modifiche di questa sessione non verranno salvate."}},

    // File-dialog filter names.
    {{"ROM de Game Boy Advance", "Game Boy Advance ROM", "ROM Game Boy Advance", "Game-Boy-Advance-ROM",
      "ROM Game Boy Advance"}},
    {{"Partida de GBA", "GBA save", "Sauvegarde GBA", "GBA-Spielstand", "Salvataggio GBA"}},

    // Keyboard key names as SDL gives them; also the action names Right, Left, Up, Down.
    {{"Derecha", "Right", "Droite", "Rechts", "Destra"}},
    {{"Izquierda", "Left", "Gauche", "Links", "Sinistra"}},
    {{"Arriba", "Up", "Haut", "Oben", "Su"}},
    {{"Abajo", "Down", "Bas", "Unten", "Giù"}},
    {{"Intro", "Return", "Entrée", "Eingabe", "Invio"}},
    {{"Espacio", "Space", "Espace", "Leertaste", "Spazio"}},
    {{"Retroceso", "Backspace", "Retour arrière", "Rücktaste", "Backspace"}},
    {{"Supr", "Delete", "Suppr", "Entf", "Canc"}},
    {{"Mayús izquierda", "Left Shift", "Maj gauche", "Umschalt links", "Maiusc sinistro"}},
    {{"Mayús derecha", "Right Shift", "Maj droite", "Umschalt rechts", "Maiusc destro"}},
    {{"Ctrl izquierdo", "Left Ctrl", "Ctrl gauche", "Strg links", "Ctrl sinistro"}},
    {{"Ctrl derecho", "Right Ctrl", "Ctrl droit", "Strg rechts", "Ctrl destro"}},
    {{"Alt izquierdo", "Left Alt", "Alt gauche", "Alt links", "Alt sinistro"}},
    {{"Alt derecho", "Right Alt", "Alt droit", "Alt rechts", "Alt destro"}},
    {{"Re Pág", "PageUp", "Page préc.", "Bild auf", "Pag su"}},
    {{"Av Pág", "PageDown", "Page suiv.", "Bild ab", "Pag giù"}},
    {{"Fin", "End", "Fin", "Ende", "Fine"}},
    {{"Inicio", "Home key", "Début", "Pos1", "Home"}},

    // Gamepad face labels.
    {{"Cruz", "Cross", "Croix", "Kreuz", "Croce"}},
    {{"Círculo", "Circle", "Rond", "Kreis", "Cerchio"}},
    {{"Cuadrado", "Square", "Carré", "Quadrat", "Quadrato"}},
    {{"Triángulo", "Triangle", "Triangle", "Dreieck", "Triangolo"}},

    // SDL's own gamepad button names; in English they are shown as SDL spells them.
    {{"A", "a", "A", "A", "A"}},
    {{"B", "b", "B", "B", "B"}},
    {{"X", "x", "X", "X", "X"}},
    {{"Y", "y", "Y", "Y", "Y"}},
    {{"Atrás", "back", "Retour", "Zurück", "Indietro"}},
    {{"Start", "start", "Start", "Start", "Start"}},
    {{"Guía", "guide", "Guide", "Guide", "Guida"}},
    {{"LS / L3", "leftstick", "LS / L3", "LS / L3", "LS / L3"}},
    {{"RS / R3", "rightstick", "RS / R3", "RS / R3", "RS / R3"}},
    {{"LB / L1", "leftshoulder", "LB / L1", "LB / L1", "LB / L1"}},
    {{"RB / R1", "rightshoulder", "RB / R1", "RB / R1", "RB / R1"}},
    {{"Cruceta arriba", "dpup", "Croix haut", "Steuerkreuz oben", "Croce su"}},
    {{"Cruceta abajo", "dpdown", "Croix bas", "Steuerkreuz unten", "Croce giù"}},
    {{"Cruceta izquierda", "dpleft", "Croix gauche", "Steuerkreuz links", "Croce sinistra"}},
    {{"Cruceta derecha", "dpright", "Croix droite", "Steuerkreuz rechts", "Croce destra"}},

    // Failure texts of the data folder, saves, cartridge image, settings and session.
    {{"No se puede abrir el archivo seleccionado.", "Cannot open the selected file.",
      "Impossible d'ouvrir le fichier sélectionné.", "Die ausgewählte Datei kann nicht geöffnet werden.",
      "Impossibile aprire il file selezionato."}},
    {{"El tamaño del archivo no es compatible.", "File size is not supported.", "Taille de fichier non prise en charge.",
      "Die Dateigröße wird nicht unterstützt.", "Dimensione del file non supportata."}},
    {{"No se puede leer el archivo completo.", "Cannot read the entire file.", "Impossible de lire le fichier en entier.",
      "Die Datei kann nicht vollständig gelesen werden.", "Impossibile leggere l'intero file."}},
    {{"La ROM debe tener exactamente 16 MiB.", "The ROM must be exactly 16 MiB.", "La ROM doit faire exactement 16 Mio.",
      "Die ROM muss genau 16 MiB groß sein.", "La ROM deve essere di esattamente 16 MiB."}},
    {{"Esta versión necesita la ROM europea KQVD revisión 0.", "This build needs the European KQVD revision 0 ROM.",
      "Cette version nécessite la ROM européenne KQVD révision 0.",
      "Diese Version benötigt die europäische ROM KQVD Revision 0.",
      "Questa versione richiede la ROM europea KQVD revisione 0."}},
    {{"El hash de la ROM no coincide. No se admiten ROM modificadas o dañadas.",
      "The ROM hash does not match. Modified or damaged ROMs are not supported.",
      "L'empreinte de la ROM ne correspond pas. Les ROM modifiées ou endommagées ne sont pas prises en charge.",
      "Der Hash der ROM stimmt nicht überein. Veränderte oder beschädigte ROMs werden nicht unterstützt.",
      "L'hash della ROM non corrisponde. Le ROM modificate o danneggiate non sono supportate."}},
    {{"Tamaño de partida no válido. Una partida SRAM compatible tiene 32768 bytes.",
      "Invalid save size. A compatible SRAM save has 32768 bytes.",
      "Taille de sauvegarde non valide. Une sauvegarde SRAM compatible fait 32768 octets.",
      "Ungültige Spielstandgröße. Ein kompatibler SRAM-Spielstand hat 32768 Bytes.",
      "Dimensione del salvataggio non valida. Un salvataggio SRAM compatibile ha 32768 byte."}},
    {{"La partida existente está dañada. Restáurala o reemplázala expresamente antes de guardar.",
      "Existing save is damaged. Restore or replace it explicitly before saving.",
      "La sauvegarde existante est endommagée. Restaurez-la ou remplacez-la explicitement avant d'enregistrer.",
      "Der vorhandene Spielstand ist beschädigt. Stelle ihn ausdrücklich wieder her oder ersetze ihn, bevor "
      "gespeichert wird.",
      "Il salvataggio esistente è danneggiato. Ripristinalo o sostituiscilo esplicitamente prima di salvare."}},
    {{"Se esperaba un archivo .sav de 32768 bytes, no un estado de emulador.",
      "Expected a 32768-byte .sav file, not an emulator state.",
      "Un fichier .sav de 32768 octets est attendu, pas un état d'émulateur.",
      "Erwartet wird eine .sav-Datei mit 32768 Bytes, kein Emulator-Zustand.",
      "È previsto un file .sav da 32768 byte, non uno stato dell'emulatore."}},
    {{"La copia de seguridad de la partida no es válida.", "The save backup is not valid.",
      "La copie de secours de la sauvegarde n'est pas valide.", "Die Sicherung des Spielstands ist ungültig.",
      "La copia di backup del salvataggio non è valida."}},
    {{"Este perfil ya está abierto o no se puede escribir en él.", "This profile is already open, or is not writable.",
      "Ce profil est déjà ouvert ou n'est pas accessible en écriture.",
      "Dieses Profil ist bereits geöffnet oder nicht beschreibbar.", "Questo profilo è già aperto o non è scrivibile."}},
    {{"La configuración la escribió una versión no compatible.", "Settings were written by an unsupported version.",
      "Les réglages ont été écrits par une version non prise en charge.",
      "Die Einstellungen wurden von einer nicht unterstützten Version geschrieben.",
      "Le impostazioni sono state scritte da una versione non supportata."}},
    {{"Se necesita una ROM KQVD revisión 0 verificada.", "A verified KQVD revision 0 ROM is required.",
      "Une ROM KQVD révision 0 vérifiée est nécessaire.", "Eine geprüfte ROM KQVD Revision 0 ist erforderlich.",
      "È necessaria una ROM KQVD revisione 0 verificata."}},
    {{"Detén la partida actual antes de iniciar otra.", "Stop the current game before starting another.",
      "Arrêtez la partie en cours avant d'en lancer une autre.",
      "Beende das laufende Spiel, bevor du ein anderes startest.",
      "Interrompi la partita in corso prima di avviarne un'altra."}},

    // Launcher-art failures, shown in the status line.
    {{"No se pudo leer la imagen integrada del lanzador.", "Could not read the embedded launcher image.",
      "Impossible de lire l'image intégrée du lanceur.", "Das eingebettete Bild des Launchers konnte nicht gelesen werden.",
      "Impossibile leggere l'immagine integrata del launcher."}},
    {{"No se pudo iniciar la animación del lanzador.", "Could not initialize launcher animation.",
      "Impossible d'initialiser l'animation du lanceur.",
      "Die Animation des Launchers konnte nicht initialisiert werden.",
      "Impossibile inizializzare l'animazione del launcher."}},
    {{"No se pudo leer la animación del lanzador.", "Could not read launcher animation.",
      "Impossible de lire l'animation du lanceur.", "Die Animation des Launchers konnte nicht gelesen werden.",
      "Impossibile leggere l'animazione del launcher."}},
    {{"Animación del lanzador no válida.", "Invalid launcher animation.", "Animation du lanceur non valide.",
      "Ungültige Animation des Launchers.", "Animazione del launcher non valida."}},
    {{"La animación del lanzador no tiene fotogramas.", "Launcher animation has no frames.",
      "L'animation du lanceur ne contient aucune image.", "Die Animation des Launchers hat keine Einzelbilder.",
      "L'animazione del launcher non ha fotogrammi."}},
    {{"No se pudo descodificar un fotograma de la animación del lanzador.", "Could not decode launcher animation frame.",
      "Impossible de décoder une image de l'animation du lanceur.",
      "Ein Einzelbild der Launcher-Animation konnte nicht dekodiert werden.",
      "Impossibile decodificare un fotogramma dell'animazione del launcher."}},
    {{"No se pudo leer un fotograma de la animación del lanzador.", "Could not read launcher animation frame.",
      "Impossible de lire une image de l'animation du lanceur.",
      "Ein Einzelbild der Launcher-Animation konnte nicht gelesen werden.",
      "Impossibile leggere un fotogramma dell'animazione del launcher."}},

    // File dialogs and the launcher's file browser.
    {{"El diálogo de archivos ha fallado.", "The file dialog failed.", "La boîte de dialogue de fichiers a échoué.",
      "Der Dateidialog ist fehlgeschlagen.", "La finestra di selezione dei file non ha funzionato."}},
    {{"Carpeta superior", "Parent folder", "Dossier parent", "Übergeordneter Ordner", "Cartella superiore"}},
    {{"Abrir", "Open", "Ouvrir", "Öffnen", "Apri"}},
    {{"Cancelar", "Cancel", "Annuler", "Abbrechen", "Annulla"}},
    {{"No se puede abrir la carpeta de partidas: falta xdg-open (paquete xdg-utils).",
      "Cannot open the save folder: xdg-open (package xdg-utils) is not installed.",
      "Impossible d'ouvrir le dossier de sauvegarde : xdg-open (paquet xdg-utils) n'est pas installé.",
      "Der Speicherordner lässt sich nicht öffnen: xdg-open (Paket xdg-utils) ist nicht installiert.",
      "Impossibile aprire la cartella dei salvataggi: xdg-open (pacchetto xdg-utils) non è installato."}},
    {{"Ningún gestor de archivos pudo abrir la carpeta de partidas:", "No file manager could open the save folder:",
      "Aucun gestionnaire de fichiers n'a pu ouvrir le dossier de sauvegarde :",
      "Kein Dateimanager konnte den Speicherordner öffnen:",
      "Nessun file manager è riuscito ad aprire la cartella dei salvataggi:"}},
};

// The numeric value of an AppLanguage enumerator is used directly as an index into a row's cells.
// Enumerators and columns must therefore stay in the same order: reordering one without the other
// would make find_row search the wrong column and column_for return a different language. English
// has a named column because it serves twice, as the key of the lookup and as the fallback for
// values out of range.
constexpr std::size_t english_column = static_cast<std::size_t>(AppLanguage::English);

// Compares the whole text byte for byte, so case, punctuation and spaces count: "back" finds the
// gamepad button, while "Back" finds nothing. Changing an English text in a caller needs the same
// change in its row, or the text silently stays English. A message with something appended, such
// as a detail after "No file manager could open the save folder:", does not match either; the
// fixed part has to be looked up by itself.
const TranslationRow* find_row(std::string_view english) {
    // The scan runs from the top and stops at the first match, so of two rows with the same
    // English text the second would be unreachable. The English text "Home key" avoids such a
    // clash: as plain "Home" the keyboard key would get the tab's row, and German would show
    // "Startseite" instead of "Pos1".
    for (const TranslationRow& row : rows) {
        // The array has static storage, so the pointer stays valid for the whole run and callers
        // need not copy the row.
        if (english == row.cells[english_column]) return &row;
    }
    // Null is an ordinary result, not an error: SDL's own error texts reach this lookup through
    // set_status and need not have a row.
    return nullptr;
}

// Gives a usable cell index for whatever number language holds, so its callers index without a
// check of their own. A new language needs an enumerator below language_count and a text in each
// row, as nothing here tests whether the chosen cell is filled.
std::size_t column_for(AppLanguage language) {
    // Automatic stands for a choice, not for a column, so it is replaced before the number is
    // used. One step is enough: automatic_language returns one of the concrete languages and not
    // Automatic again.
    if (language == AppLanguage::Automatic) language = automatic_language();
    const auto index = static_cast<int32_t>(language);
    // An enum variable can hold a number that no enumerator has, for instance after a cast from an
    // integer. The signed comparison catches negative numbers as well, so a negative value or one
    // equal to language_count falls back to English instead of reading outside the cells.
    if (index < 0 || index >= static_cast<int32_t>(language_count)) return english_column;
    return static_cast<std::size_t>(index);
}

}  // namespace

// Exposes the rows read-only without a copy; the span refers to the static array, so it may be
// kept. Each element has its cells in AppLanguage order, so a user of the span indexes them the
// way column_for does, but has to resolve Automatic first.
std::span<const TranslationRow> translation_table() { return rows; }

namespace {

// Tells a known language from an unknown one, which language_for_locales needs to decide whether
// to go on searching. An empty optional means the name gave no usable language; English comes back
// as a value when the name really says "en". Names such as "C", "POSIX" or "pt_BR" give the empty
// optional.
std::optional<AppLanguage> spoken_language(std::string_view locale_name) {
    // The language part ends at the territory, codeset or modifier: "de_AT.UTF-8@euro".
    const std::size_t end = locale_name.find_first_of("_-.@");
    std::string code;
    // With no separator find_first_of returns npos, and substr then takes the whole name, so "fr"
    // works as well as "fr_CA", and "DE-at" becomes "de". The cast to unsigned char is needed
    // because std::tolower has undefined behaviour for negative values other than EOF, and a plain
    // char may be negative.
    for (char c : locale_name.substr(0, end)) code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The whole code must match, not just its beginning: "deu" or "english" is not recognised. A
    // language added here also needs its enumerator and its column in the table.
    if (code == "de") return AppLanguage::German;
    if (code == "es") return AppLanguage::Spanish;
    if (code == "fr") return AppLanguage::French;
    if (code == "it") return AppLanguage::Italian;
    if (code == "en") return AppLanguage::English;
    return std::nullopt;
}

}  // namespace

// For a single name, unknown and English come to the same: "it_IT.UTF-8" gives Italian, "pt_BR"
// gives English. The result hides whether the name was understood, so this function does not suit
// a list of names; language_for_locales asks spoken_language itself for that reason.
AppLanguage language_for_locale(std::string_view locale_name) {
    return spoken_language(locale_name).value_or(AppLanguage::English);
}

// Takes the names in order of preference, the first usable one winning. With "pt_BR", "it_IT",
// "de_DE" the first is skipped and the result is Italian. With "en_US", "de_DE" it is English,
// because English counts as a match and ends the search although German follows.
AppLanguage language_for_locales(const std::vector<std::string>& locale_names) {
    for (const std::string& name : locale_names)
        if (std::optional<AppLanguage> language = spoken_language(name)) return *language;
    // Reached for an empty list and for one in which no name has a language of the table.
    return AppLanguage::English;
}

// Asks for the locales on the first call and keeps the answer, so later lookups cost no further
// locale query. A locale changed while the program runs has no effect until it is started again. A
// concrete language in the settings does take effect, because column_for then does not come here.
// If the first computation throws, nothing is kept and the next call tries again.
AppLanguage automatic_language() {
    // A function-local static: computed once, safely even if two threads get here.
    static const AppLanguage language = language_for_locales(user_messages_locales());
    return language;
}

// The result is a view, and what it refers to depends on the outcome: with a row, static text in
// the table; without one, the caller's own characters. The caller must therefore keep its text
// alive as long as it uses the result, or copy it, as set_status does. On a miss the view need not
// end in a null character, just like the argument.
std::string_view translate(AppLanguage language, std::string_view english) {
    const TranslationRow* row = find_row(english);
    if (row == nullptr) return english;
    // The row is found by its English cell whichever language is wanted, and with English chosen
    // the same wording comes back. Example: German for "Resume" finds the row that starts with
    // "Continuar" and returns "Fortsetzen".
    return row->cells[column_for(language)];
}

// Serves callers that need C strings. A string literal selects this overload, since its conversion
// to a pointer ranks above building a string_view. The result can go straight to a function that
// expects a terminated string: table cells are literals, and a miss returns the very pointer that
// came in, whose lifetime remains the caller's concern.
const char* translate(AppLanguage language, const char* english) {
    // Must come before find_row: its parameter is a string_view, and building one from a null
    // pointer is undefined. Null in gives null out, so an optional text can be passed through
    // without a test at the call.
    if (english == nullptr) return english;
    const TranslationRow* row = find_row(english);
    if (row == nullptr) return english;
    return row->cells[column_for(language)];
}

// Reads the language from the settings on each call, so a change of language applies to the next
// text looked up. Texts stored earlier, such as a status message, keep the language they were made
// in. The lifetime rule of translate holds here too, because the view is passed on as it is.
std::string_view translate_ui(const Settings& settings, std::string_view english) {
    return translate(settings.language, english);
}

// Keeps C strings as C strings. push_pending_audio depends on this: it passes the result to
// std::runtime_error, which takes a const char* but has no constructor for a string_view.
const char* translate_ui(const Settings& settings, const char* english) {
    return translate(settings.language, english);
}

// Replaces the message together with its error mark, so the two belong to the same event. Whether
// the text is translated here depends on is_error: an error text, such as an exception's what(),
// is looked up now, while other texts are stored as given, so a caller that wants them in the
// user's language translates them first.
void set_status(StatusMessage& status, const Settings& settings, std::string_view text, bool is_error) {
    // Both branches build a new string before the assignment, so the stored message does not
    // depend on the caller's buffer, and text may even view the old status_text. Example: with
    // German and is_error true, "Invalid launcher animation." is stored as "Ungültige Animation
    // des Launchers."; with is_error false the English words are stored.
    status.status_text = is_error ? std::string(translate_ui(settings, text)) : std::string(text);
    status.status_is_error = is_error ? 1 : 0;
}

}  // namespace pn
