-- The database of the parking-card office, shared by vexlot and vexprint.
-- Column names are part of the interface: report templates, the fiscal-receipt
-- sender and every statement use them by name. Money columns hold two decimals.
-- Statements are separated by a semicolon at the end of a line (the test
-- harness loads this file statement by statement).

-- Card holders; the 30 columns in this order (scratch copies are "select *").
CREATE TABLE owners (
  ID_owner INT NOT NULL AUTO_INCREMENT,
  OWN_ownerTypeName VARCHAR(255) NULL,     -- Rezident, Abonent, Předplatitel, Dravnice, Radiriv Avurira
  OWN_ownerType INT NULL,                  -- 1..5 in that order
  OWN_enterpriser INT NULL,
  OWN_lastNameOrComp VARCHAR(100) NULL,
  OWN_firstName VARCHAR(100) NULL,
  OWN_titul VARCHAR(50) NULL,
  OWN_name VARCHAR(255) NULL,
  OWN_identOrICO VARCHAR(255) NULL,
  OWN_DIC VARCHAR(100) NULL,
  OWN_streetCP VARCHAR(255) NULL,
  OWN_street INT NULL,
  OWN_CP INT NULL,
  OWN_CP2 VARCHAR(100) NULL,
  OWN_PSC VARCHAR(255) NULL,
  OWN_city VARCHAR(100) NULL,
  OWN_residence0 INT NOT NULL DEFAULT 0,
  OWN_residence1 INT NOT NULL DEFAULT 0,
  OWN_streetOther VARCHAR(100) NULL,
  OWN_CPOther VARCHAR(100) NULL,
  OWN_CP2Other VARCHAR(100) NULL,
  OWN_PSCOther VARCHAR(100) NULL,
  OWN_cityOther VARCHAR(100) NULL,
  OWN_note_owner LONGTEXT NULL,
  OWN_ownersEmail VARCHAR(100) NULL,
  OWN_dateAdd DATETIME NULL,
  OWN_ownersPhone VARCHAR(100) NULL,
  OWN_hash VARCHAR(255) NULL,
  OWN_Substitued INT NULL,
  OWN_domainID INT NULL,
  PRIMARY KEY (ID_owner),
  KEY ix_owners_name (OWN_name),
  KEY ix_owners_ident (OWN_identOrICO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Parking cards. CAR_cardStatus: 1 valid, 3 ended and not returned, 4 ended and
-- returned (anything above 1 is no longer valid). TYP_PLATBY: H cash, K payment
-- card, P bank transfer. CAR_serialNumber: holder letter R, A, P, T or C.
-- The first digit of CAR_cardNumber is the zone (1..4 for zones 80..83, 5 above).
CREATE TABLE cards (
  ID INT NOT NULL AUTO_INCREMENT,
  CAR_cardNumber INT NULL,
  CAR_owner_id INT NULL,
  CAR_cardType INT NULL,
  CAR_serialNumber CHAR(1) NULL,
  CAR_parkStreet INT NULL,
  CAR_streetName VARCHAR(255) NULL,
  CAR_Basic_Period INT NULL DEFAULT 0,
  CAR_InfoTextSPZ VARCHAR(255) NULL,
  CAR_Area_ID VARCHAR(50) NULL,
  CAR_validFrom DATETIME NULL,
  CAR_validTo DATETIME NULL,
  CAR_DateIssue DATETIME NULL,
  CAR_cardStatus INT NULL,
  POCETM INT NULL,
  CENAKS DECIMAL(12,2) NULL,
  CELKEM DECIMAL(12,2) NULL,
  ZAKLAD DECIMAL(12,2) NULL,
  DPH DECIMAL(12,2) NULL,
  DAN INT NULL DEFAULT 21,
  TYP_PLATBY CHAR(1) NULL,
  CAR_contractNumber VARCHAR(50) NULL,
  CAR_date_contract DATETIME NULL,
  CAR_contract_D_Number VARCHAR(50) NULL,
  CAR_date_D_contract DATETIME NULL,
  CAR_Note LONGTEXT NULL,
  PRIMARY KEY (ID),
  UNIQUE KEY ux_cards_number (CAR_cardNumber),
  KEY ix_cards_owner (CAR_owner_id),
  KEY ix_cards_zone (CAR_parkStreet, CAR_owner_id),
  KEY ix_cards_box (CAR_Area_ID),
  KEY ix_cards_kind (CAR_cardNumber, CAR_parkStreet, CAR_cardType) -- zone and type of a card number, for revenue
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Card types. shortTypeName and basic_card_type name the holder kind:
-- R 1 Rezident, A 2 Abonent, P 3 Předplatitel, T 4 Dravnice, C 5 Radiriv Avurira.
CREATE TABLE card_type (
  ID INT NOT NULL AUTO_INCREMENT,
  cardType VARCHAR(255) NULL,
  shortTypeName CHAR(1) NULL,
  basic_card_type INT NULL,
  issueCardForStreet INT NULL,
  cardCount INT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  KEY ix_card_type_zone (issueCardForStreet),
  CONSTRAINT ck_card_type_letter CHECK (shortTypeName IN ('R', 'A', 'P', 'T', 'C')),
  CONSTRAINT ck_card_type_kind CHECK (basic_card_type BETWEEN 1 AND 5)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Validity periods and prices of a card type. monthsCount: 12 one year,
-- 1 months of 30 days, 0 weeks of 7 days; the supervisor may type other lengths
-- and rates (a 3-month period, a 12 % rate), so neither column is restricted.
CREATE TABLE basic_period (
  ID INT NOT NULL AUTO_INCREMENT,
  IDCardType INT NULL,
  basicPeriod VARCHAR(255) NULL,
  monthsCount INT NULL,
  CENA DECIMAL(12,2) NULL,
  ZAKLAD DECIMAL(12,2) NULL,
  DAN INT NULL DEFAULT 21,
  DPH DECIMAL(12,2) NULL,
  PRIMARY KEY (ID),
  KEY ix_basic_period_type (IDCardType)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Streets; the rows above 79 are zones (80..84).
CREATE TABLE streets (
  ID INT NOT NULL AUTO_INCREMENT,
  streetName VARCHAR(255) NULL,
  STR_CardLabel VARCHAR(255) NULL,
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Cash documents. CISLODOKLA is "1" + yymmdd + a three-digit day sequence and is
-- unique: two workstations can never book the same number. POHYB: P payment,
-- D refund, in capitals: the check compares the bytes, not by the table's
-- collation, which would let a lower-case 'd' in. TYP_PLATBY: H cash, K payment
-- card (a refund leaves it NULL).
-- ZKRATKA and PRACOVISTE: the clerk who booked the document and the computer
-- name of the workstation; NULL on documents booked before they were recorded.
CREATE TABLE platby (
  CISLODOKLA CHAR(10) NOT NULL,
  POHYB CHAR(1) NOT NULL,
  DATUM DATETIME NULL,
  CAR_owner_id INT NULL,
  CAR_cardNumber INT NULL,
  TYP_PLATBY CHAR(1) NULL,
  CENA DECIMAL(12,2) NULL,
  ZAKLAD DECIMAL(12,2) NULL,
  DPH DECIMAL(12,2) NULL,
  DAN INT NULL,
  POZNAMKA LONGTEXT NULL,
  ZKRATKA VARCHAR(64) NULL,
  PRACOVISTE VARCHAR(255) NULL,
  PRIMARY KEY (CISLODOKLA),
  KEY ix_platby_datum (DATUM),
  KEY ix_platby_card (CAR_owner_id, CAR_cardNumber),
  KEY ix_platby_cardnumber (CAR_cardNumber),
  -- A card's documents by date with what revenue sums, read from the index
  -- alone (revenue over years goes card by card); kept narrow, so that a scan
  -- of every document reads it rather than the rows.
  KEY ix_platby_card_datum (CAR_cardNumber, DATUM, POHYB, CENA),
  CONSTRAINT ck_platby_pohyb CHECK (CAST(POHYB AS CHAR CHARSET BINARY) IN ('P', 'D')),
  CONSTRAINT ck_platby_typ CHECK (TYP_PLATBY IN ('H', 'K', 'P'))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Revenue by month, kept by the server: per month (yyyymm) of DATUM, the zone
-- and card type of the document's card as the card is now (-1: no card, or a
-- card without a zone or type), the payment type as reports count it (NULL is
-- cash), and the clerk (BEZ_REFERENTA 1: not recorded). DOKLADU counts the
-- documents, PLATBY sums the payments' CENA, VRACENI the refunds' CENA. The
-- triggers below keep it exact inside the same transaction as every change of a
-- document or of a card's number, zone or type, whoever makes it; a group whose
-- documents moved elsewhere stays with zeros. Documents without DATUM belong to
-- no month. vexupgrade adds it to an older database and fills it from the
-- documents (and refills it whenever it no longer matches them).
CREATE TABLE trzby_mesice (
  MESIC INT NOT NULL,
  ZONA INT NOT NULL,
  TYP_KARTY INT NOT NULL,
  TYP_PLATBY CHAR(1) NOT NULL,
  BEZ_REFERENTA TINYINT NOT NULL,
  ZKRATKA VARCHAR(64) NOT NULL,
  DOKLADU BIGINT NOT NULL,
  PLATBY DECIMAL(20,2) NOT NULL,
  VRACENI DECIMAL(20,2) NOT NULL,
  PRIMARY KEY (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Each trigger is one INSERT ... ON DUPLICATE KEY UPDATE that adds a document's
-- share to its group and takes it from the group it leaves. Reading the card
-- (or a card's documents) in an INSERT ... SELECT locks what it reads, so a
-- card changed at the same moment as one of its documents is counted once, in
-- its final group.

CREATE TRIGGER trzby_platby_ins AFTER INSERT ON platby FOR EACH ROW
  INSERT INTO trzby_mesice (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA, DOKLADU, PLATBY, VRACENI)
  SELECT YEAR(NEW.DATUM) * 100 + MONTH(NEW.DATUM), COALESCE(c.CAR_parkStreet, -1), COALESCE(c.CAR_cardType, -1),
         COALESCE(NEW.TYP_PLATBY, 'H'), NEW.ZKRATKA IS NULL, COALESCE(NEW.ZKRATKA, ''), 1,
         IF(NEW.POHYB = 'D', 0, COALESCE(NEW.CENA, 0)), IF(NEW.POHYB = 'D', COALESCE(NEW.CENA, 0), 0)
  FROM (SELECT NEW.CAR_cardNumber AS K) d LEFT JOIN cards c ON c.CAR_cardNumber = d.K
  WHERE NEW.DATUM IS NOT NULL
  ON DUPLICATE KEY UPDATE DOKLADU = DOKLADU + VALUES(DOKLADU), PLATBY = PLATBY + VALUES(PLATBY),
                          VRACENI = VRACENI + VALUES(VRACENI);

CREATE TRIGGER trzby_platby_upd AFTER UPDATE ON platby FOR EACH ROW
  INSERT INTO trzby_mesice (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA, DOKLADU, PLATBY, VRACENI)
  SELECT YEAR(d.DATUM) * 100 + MONTH(d.DATUM), COALESCE(c.CAR_parkStreet, -1), COALESCE(c.CAR_cardType, -1),
         COALESCE(d.TYP, 'H'), d.Z IS NULL, COALESCE(d.Z, ''), d.S,
         d.S * IF(d.POHYB = 'D', 0, COALESCE(d.CENA, 0)), d.S * IF(d.POHYB = 'D', COALESCE(d.CENA, 0), 0)
  FROM (SELECT -1 AS S, OLD.DATUM AS DATUM, OLD.CAR_cardNumber AS K, OLD.POHYB AS POHYB, OLD.CENA AS CENA,
               OLD.TYP_PLATBY AS TYP, OLD.ZKRATKA AS Z
        UNION ALL
        SELECT 1, NEW.DATUM, NEW.CAR_cardNumber, NEW.POHYB, NEW.CENA, NEW.TYP_PLATBY, NEW.ZKRATKA) d
  LEFT JOIN cards c ON c.CAR_cardNumber = d.K
  WHERE d.DATUM IS NOT NULL
    AND NOT (OLD.DATUM <=> NEW.DATUM AND OLD.CAR_cardNumber <=> NEW.CAR_cardNumber AND OLD.POHYB <=> NEW.POHYB
             AND OLD.CENA <=> NEW.CENA AND OLD.TYP_PLATBY <=> NEW.TYP_PLATBY AND OLD.ZKRATKA <=> NEW.ZKRATKA)
  ON DUPLICATE KEY UPDATE DOKLADU = DOKLADU + VALUES(DOKLADU), PLATBY = PLATBY + VALUES(PLATBY),
                          VRACENI = VRACENI + VALUES(VRACENI);
CREATE TRIGGER trzby_platby_del AFTER DELETE ON platby FOR EACH ROW
  INSERT INTO trzby_mesice (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA, DOKLADU, PLATBY, VRACENI)
  SELECT YEAR(OLD.DATUM) * 100 + MONTH(OLD.DATUM), COALESCE(c.CAR_parkStreet, -1), COALESCE(c.CAR_cardType, -1),
         COALESCE(OLD.TYP_PLATBY, 'H'), OLD.ZKRATKA IS NULL, COALESCE(OLD.ZKRATKA, ''), -1,
         -IF(OLD.POHYB = 'D', 0, COALESCE(OLD.CENA, 0)), -IF(OLD.POHYB = 'D', COALESCE(OLD.CENA, 0), 0)
  FROM (SELECT OLD.CAR_cardNumber AS K) d LEFT JOIN cards c ON c.CAR_cardNumber = d.K
  WHERE OLD.DATUM IS NOT NULL
  ON DUPLICATE KEY UPDATE DOKLADU = DOKLADU + VALUES(DOKLADU), PLATBY = PLATBY + VALUES(PLATBY),
                          VRACENI = VRACENI + VALUES(VRACENI);
CREATE TRIGGER trzby_cards_ins AFTER INSERT ON cards FOR EACH ROW
  INSERT INTO trzby_mesice (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA, DOKLADU, PLATBY, VRACENI)
  SELECT YEAR(p.DATUM) * 100 + MONTH(p.DATUM), m.ZN, m.TK, COALESCE(p.TYP_PLATBY, 'H'), p.ZKRATKA IS NULL,
         COALESCE(p.ZKRATKA, ''), m.S * count(*), m.S * sum(IF(p.POHYB = 'D', 0, COALESCE(p.CENA, 0))),
         m.S * sum(IF(p.POHYB = 'D', COALESCE(p.CENA, 0), 0))
  FROM (SELECT -1 AS S, -1 AS ZN, -1 AS TK
        UNION ALL
        SELECT 1, COALESCE(NEW.CAR_parkStreet, -1), COALESCE(NEW.CAR_cardType, -1)) m
  JOIN platby p ON p.CAR_cardNumber = NEW.CAR_cardNumber
  WHERE p.DATUM IS NOT NULL
  GROUP BY 1, m.S, m.ZN, m.TK, 4, 5, 6
  ON DUPLICATE KEY UPDATE DOKLADU = DOKLADU + VALUES(DOKLADU), PLATBY = PLATBY + VALUES(PLATBY),
                          VRACENI = VRACENI + VALUES(VRACENI);
CREATE TRIGGER trzby_cards_upd AFTER UPDATE ON cards FOR EACH ROW
  INSERT INTO trzby_mesice (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA, DOKLADU, PLATBY, VRACENI)
  SELECT YEAR(p.DATUM) * 100 + MONTH(p.DATUM), m.ZN, m.TK, COALESCE(p.TYP_PLATBY, 'H'), p.ZKRATKA IS NULL,
         COALESCE(p.ZKRATKA, ''), m.S * count(*), m.S * sum(IF(p.POHYB = 'D', 0, COALESCE(p.CENA, 0))),
         m.S * sum(IF(p.POHYB = 'D', COALESCE(p.CENA, 0), 0))
  FROM (SELECT OLD.CAR_cardNumber AS K, -1 AS S, COALESCE(OLD.CAR_parkStreet, -1) AS ZN,
               COALESCE(OLD.CAR_cardType, -1) AS TK
        UNION ALL
        SELECT OLD.CAR_cardNumber, 1, -1, -1 FROM DUAL WHERE NOT OLD.CAR_cardNumber <=> NEW.CAR_cardNumber
        UNION ALL
        SELECT NEW.CAR_cardNumber, -1, -1, -1 FROM DUAL WHERE NOT OLD.CAR_cardNumber <=> NEW.CAR_cardNumber
        UNION ALL
        SELECT NEW.CAR_cardNumber, 1, COALESCE(NEW.CAR_parkStreet, -1), COALESCE(NEW.CAR_cardType, -1)) m
  JOIN platby p ON p.CAR_cardNumber = m.K
  WHERE p.DATUM IS NOT NULL
    AND NOT (OLD.CAR_cardNumber <=> NEW.CAR_cardNumber AND OLD.CAR_parkStreet <=> NEW.CAR_parkStreet
             AND OLD.CAR_cardType <=> NEW.CAR_cardType)
  GROUP BY 1, m.S, m.ZN, m.TK, 4, 5, 6
  ON DUPLICATE KEY UPDATE DOKLADU = DOKLADU + VALUES(DOKLADU), PLATBY = PLATBY + VALUES(PLATBY),
                          VRACENI = VRACENI + VALUES(VRACENI);
CREATE TRIGGER trzby_cards_del AFTER DELETE ON cards FOR EACH ROW
  INSERT INTO trzby_mesice (MESIC, ZONA, TYP_KARTY, TYP_PLATBY, BEZ_REFERENTA, ZKRATKA, DOKLADU, PLATBY, VRACENI)
  SELECT YEAR(p.DATUM) * 100 + MONTH(p.DATUM), m.ZN, m.TK, COALESCE(p.TYP_PLATBY, 'H'), p.ZKRATKA IS NULL,
         COALESCE(p.ZKRATKA, ''), m.S * count(*), m.S * sum(IF(p.POHYB = 'D', 0, COALESCE(p.CENA, 0))),
         m.S * sum(IF(p.POHYB = 'D', COALESCE(p.CENA, 0), 0))
  FROM (SELECT -1 AS S, COALESCE(OLD.CAR_parkStreet, -1) AS ZN, COALESCE(OLD.CAR_cardType, -1) AS TK
        UNION ALL
        SELECT 1, -1, -1) m
  JOIN platby p ON p.CAR_cardNumber = OLD.CAR_cardNumber
  WHERE p.DATUM IS NOT NULL
  GROUP BY 1, m.S, m.ZN, m.TK, 4, 5, 6
  ON DUPLICATE KEY UPDATE DOKLADU = DOKLADU + VALUES(DOKLADU), PLATBY = PLATBY + VALUES(PLATBY),
                          VRACENI = VRACENI + VALUES(VRACENI);

-- The holder lists of the overview, kept by the server: under ZONA 0 every
-- holder, under a zone (its streets ID) every holder with at least one card of
-- that zone, valid or not; KARET counts those cards (a holder whose last card
-- of the zone went keeps the row with 0, and is no longer listed). OWN_name is
-- the holder's name, so that a list in name order is read from one index a
-- page at a time. The triggers below keep it exact in the same transaction as
-- every change of a holder or a card, whoever makes it; vexupgrade adds and
-- fills it.
CREATE TABLE drzitele_zony (
  ZONA INT NOT NULL,
  ID_owner INT NOT NULL,
  OWN_name VARCHAR(255) NULL,
  KARET INT NOT NULL,
  PRIMARY KEY (ID_owner, ZONA),
  KEY ix_drzitele_zony_poradi (ZONA, OWN_name, ID_owner, KARET)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Every change of a row of drzitele_zony (a holder added, renamed or removed,
-- the first card of a zone or the last one gone), written by its triggers: a
-- workstation that keeps the holders' names in memory for the search reads
-- what came after what it holds.
CREATE TABLE drzitele_zmeny (
  SEQ BIGINT NOT NULL AUTO_INCREMENT,
  ZONA INT NOT NULL,
  ID_owner INT NOT NULL,
  PRIMARY KEY (SEQ)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- A holder's rows from its cards: ZONA 0, and one per zone it has cards of.
CREATE TRIGGER drzitele_owners_ins AFTER INSERT ON owners FOR EACH ROW
  INSERT INTO drzitele_zony (ZONA, ID_owner, OWN_name, KARET)
  SELECT * FROM (SELECT 0 AS ZONA, NEW.ID_owner AS ID_owner, NEW.OWN_name AS OWN_name, 1 AS KARET
                 UNION ALL
                 SELECT c.CAR_parkStreet, NEW.ID_owner, NEW.OWN_name, count(*) FROM cards c
                 WHERE c.CAR_owner_id = NEW.ID_owner AND c.CAR_parkStreet > 0 GROUP BY c.CAR_parkStreet) n
  ON DUPLICATE KEY UPDATE OWN_name = VALUES(OWN_name), KARET = VALUES(KARET);
CREATE TRIGGER drzitele_owners_del AFTER DELETE ON owners FOR EACH ROW
  DELETE FROM drzitele_zony WHERE ID_owner = OLD.ID_owner;
-- A new name (or key): the rows of the key it had go, those of its key now are
-- made as for a new holder.
CREATE TRIGGER drzitele_owners_upd AFTER UPDATE ON owners FOR EACH ROW
  DELETE FROM drzitele_zony WHERE ID_owner = OLD.ID_owner AND OLD.ID_owner <> NEW.ID_owner;
CREATE TRIGGER drzitele_owners_upd_new AFTER UPDATE ON owners FOR EACH ROW
  INSERT INTO drzitele_zony (ZONA, ID_owner, OWN_name, KARET)
  SELECT * FROM (SELECT 0 AS ZONA, NEW.ID_owner AS ID_owner, NEW.OWN_name AS OWN_name, 1 AS KARET
                 UNION ALL
                 SELECT c.CAR_parkStreet, NEW.ID_owner, NEW.OWN_name, count(*) FROM cards c
                 WHERE c.CAR_owner_id = NEW.ID_owner AND c.CAR_parkStreet > 0 GROUP BY c.CAR_parkStreet) n
  WHERE NOT (OLD.ID_owner <=> NEW.ID_owner AND BINARY OLD.OWN_name <=> BINARY NEW.OWN_name)
  ON DUPLICATE KEY UPDATE OWN_name = VALUES(OWN_name), KARET = VALUES(KARET);
-- A card counts for its holder in its zone; a card moved to another zone or
-- holder counts there instead. A card of a holder not (yet) in owners counts
-- when the holder is added.
CREATE TRIGGER drzitele_cards_ins AFTER INSERT ON cards FOR EACH ROW
  INSERT INTO drzitele_zony (ZONA, ID_owner, OWN_name, KARET)
  SELECT NEW.CAR_parkStreet, o.ID_owner, o.OWN_name, 1 FROM owners o
  WHERE o.ID_owner = NEW.CAR_owner_id AND NEW.CAR_parkStreet > 0
  ON DUPLICATE KEY UPDATE OWN_name = VALUES(OWN_name), KARET = KARET + 1;
CREATE TRIGGER drzitele_cards_del AFTER DELETE ON cards FOR EACH ROW
  UPDATE drzitele_zony SET KARET = KARET - 1
  WHERE ID_owner = OLD.CAR_owner_id AND ZONA = OLD.CAR_parkStreet AND OLD.CAR_parkStreet > 0;
CREATE TRIGGER drzitele_cards_upd AFTER UPDATE ON cards FOR EACH ROW
  INSERT INTO drzitele_zony (ZONA, ID_owner, OWN_name, KARET)
  SELECT m.ZONA, o.ID_owner, o.OWN_name, m.S
  FROM (SELECT OLD.CAR_parkStreet AS ZONA, OLD.CAR_owner_id AS W, -1 AS S
        UNION ALL
        SELECT NEW.CAR_parkStreet, NEW.CAR_owner_id, 1) m
  JOIN owners o ON o.ID_owner = m.W
  WHERE m.ZONA > 0 AND NOT (OLD.CAR_parkStreet <=> NEW.CAR_parkStreet AND OLD.CAR_owner_id <=> NEW.CAR_owner_id)
  ON DUPLICATE KEY UPDATE OWN_name = VALUES(OWN_name), KARET = KARET + VALUES(KARET);
CREATE TRIGGER drzitele_zmeny_ins AFTER INSERT ON drzitele_zony FOR EACH ROW
  INSERT INTO drzitele_zmeny (ZONA, ID_owner) VALUES (NEW.ZONA, NEW.ID_owner);
CREATE TRIGGER drzitele_zmeny_upd AFTER UPDATE ON drzitele_zony FOR EACH ROW
  INSERT INTO drzitele_zmeny (ZONA, ID_owner) SELECT NEW.ZONA, NEW.ID_owner FROM DUAL
  WHERE NOT (BINARY OLD.OWN_name <=> BINARY NEW.OWN_name AND (OLD.KARET > 0) = (NEW.KARET > 0));
CREATE TRIGGER drzitele_zmeny_del AFTER DELETE ON drzitele_zony FOR EACH ROW
  INSERT INTO drzitele_zmeny (ZONA, ID_owner) VALUES (OLD.ZONA, OLD.ID_owner);

-- Every card added, removed, or changed in what the card search looks in (its
-- number, plate, street, holder, box, status or end of validity), written by
-- the triggers below in the same transaction: a workstation that keeps the
-- cards in memory for the search reads again only the cards named after what
-- it holds.
CREATE TABLE karty_zmeny (
  SEQ BIGINT NOT NULL AUTO_INCREMENT,
  ID INT NOT NULL,
  PRIMARY KEY (SEQ)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TRIGGER karty_zmeny_ins AFTER INSERT ON cards FOR EACH ROW
  INSERT INTO karty_zmeny (ID) VALUES (NEW.ID);
CREATE TRIGGER karty_zmeny_del AFTER DELETE ON cards FOR EACH ROW
  INSERT INTO karty_zmeny (ID) VALUES (OLD.ID);
CREATE TRIGGER karty_zmeny_upd AFTER UPDATE ON cards FOR EACH ROW
  INSERT INTO karty_zmeny (ID)
  SELECT k.ID FROM (SELECT OLD.ID AS ID UNION SELECT NEW.ID) k
  WHERE NOT (OLD.ID <=> NEW.ID AND OLD.CAR_cardNumber <=> NEW.CAR_cardNumber
             AND BINARY OLD.CAR_InfoTextSPZ <=> BINARY NEW.CAR_InfoTextSPZ
             AND BINARY OLD.CAR_streetName <=> BINARY NEW.CAR_streetName
             AND OLD.CAR_owner_id <=> NEW.CAR_owner_id AND BINARY OLD.CAR_Area_ID <=> BINARY NEW.CAR_Area_ID
             AND OLD.CAR_cardStatus <=> NEW.CAR_cardStatus AND OLD.CAR_validTo <=> NEW.CAR_validTo);

-- Fiscal results of the cash documents, written by the fiscal-receipt sender only.
CREATE TABLE eet (
  ID INT NOT NULL AUTO_INCREMENT,
  uctenka_cislo VARCHAR(10) NULL,
  idkasa VARCHAR(50) NULL,
  idprovoz VARCHAR(50) NULL,
  fik VARCHAR(64) NULL,
  bkp VARCHAR(64) NULL,
  pkp TEXT NULL,
  PRIMARY KEY (ID),
  KEY ix_eet_uctenka (uctenka_cislo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Clerks. SUPERVISOR 1 is a supervisor, any other value an ordinary clerk.
-- The password compares exactly (binary collation), the name by the Czech rules.
-- PASS holds the password as typed, or its Argon2id hash (some 100 characters)
-- once nastaveni says the office keeps hashes (data/Passwords.h).
CREATE TABLE user (
  ID INT NOT NULL AUTO_INCREMENT,
  USER VARCHAR(50) NULL,
  PASS VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  ZKRATKA VARCHAR(64) NULL,               -- names the clerk's scratch tables: at most 56 usable
  JMENO VARCHAR(100) NULL,
  SUPERVISOR INT NULL,
  DATUM DATETIME NULL,
  PRIMARY KEY (ID),
  KEY ix_user_login (USER)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- One row per successful login.
CREATE TABLE historiem (
  ID INT NOT NULL AUTO_INCREMENT,
  modul VARCHAR(50) NULL,
  pc VARCHAR(64) NULL,
  stredisko VARCHAR(50) NULL,
  datumcas DATETIME NULL,
  ipadr VARCHAR(45) NULL,
  computeruser VARCHAR(100) NULL,
  computername VARCHAR(255) NULL,
  mdatumcas DATETIME NULL,
  mverze VARCHAR(30) NULL,
  misto VARCHAR(50) NULL,
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Numbering counters, one row per number series: "doklady" for the cash
-- documents, "karty1" to "karty5" for the card numbers of the zones 80 to 84.
-- An action that hands out a number first changes its series' row (PRIDELENO
-- grows each time an action takes the series), which locks the row until the
-- action's transaction ends; the number itself follows the highest stored one. A
-- missing row is made by the first action that needs it.
CREATE TABLE citace (
  RADA VARCHAR(20) NOT NULL,
  PRIDELENO BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (RADA)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- The clerks' writing actions, one row each, written in the same transaction
-- as what the action stores: its unique key (made when the clerk confirmed
-- it), what it was, the clerk, the workstation's computer name, the server's
-- time, and the document, card and holder it stored. After a lost answer the
-- key tells whether the action was stored. It is also the office's journal of
-- who did what, when and where; the programs never delete from it.
CREATE TABLE akce (
  KLIC CHAR(36) NOT NULL,
  DRUH VARCHAR(20) NOT NULL,
  ZKRATKA VARCHAR(64) NULL,
  PRACOVISTE VARCHAR(255) NULL,
  CAS DATETIME NOT NULL,
  DOKLAD CHAR(10) NULL,
  KARTA INT NULL,
  DRZITEL INT NULL,
  PRIMARY KEY (KLIC),
  KEY ix_akce_cas (CAS),
  KEY ix_akce_karta (KARTA, CAS),
  KEY ix_akce_doklad (DOKLAD)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Renewal reminders, one row per card and reminder: a letter printed or an
-- e-mail sent (or tried) from the reports program, when, by which clerk, and
-- whether it went out (an e-mail the server refused keeps its reason). A card
-- reminded lately is left out of the next reminders; a failed e-mail is not.
-- AKCE is the key of the journal row of the same action.
CREATE TABLE pripominky (
  ID INT NOT NULL AUTO_INCREMENT,
  KARTA INT NOT NULL,
  DRZITEL INT NULL,
  DRUH VARCHAR(10) NOT NULL,
  CAS DATETIME NOT NULL,
  ZKRATKA VARCHAR(64) NULL,
  VYSLEDEK VARCHAR(10) NOT NULL,
  CHYBA VARCHAR(500) NULL,
  ADRESA VARCHAR(255) NULL,
  AKCE CHAR(36) NULL,
  PRIMARY KEY (ID),
  KEY ix_pripominky_karta (KARTA, CAS),
  KEY ix_pripominky_cas (CAS)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

-- Settings every workstation shares, one row per key. KLIC 'hesla' with
-- HODNOTA 'argon2id': the clerks' passwords are kept as hashes.
CREATE TABLE nastaveni (
  KLIC VARCHAR(50) NOT NULL,
  HODNOTA VARCHAR(255) NULL,
  PRIMARY KEY (KLIC)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;
