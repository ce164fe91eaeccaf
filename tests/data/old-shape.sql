-- An office database in the shape its old program left it: the tables and columns
-- the programs use, without our keys, unique indexes, indexes, defaults and checks.
-- The fiscal results and the login history have no row number of their own.

CREATE TABLE owners (
  ID_owner INT NOT NULL,
  OWN_ownerTypeName VARCHAR(255) NULL,
  OWN_ownerType INT NULL,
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
  OWN_residence0 INT NOT NULL,
  OWN_residence1 INT NOT NULL,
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
  OWN_domainID INT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE cards (
  ID INT NOT NULL,
  CAR_cardNumber INT NULL,
  CAR_owner_id INT NULL,
  CAR_cardType INT NULL,
  CAR_serialNumber CHAR(1) NULL,
  CAR_parkStreet INT NULL,
  CAR_streetName VARCHAR(255) NULL,
  CAR_Basic_Period INT NULL,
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
  DAN INT NULL,
  TYP_PLATBY CHAR(1) NULL,
  CAR_contractNumber VARCHAR(50) NULL,
  CAR_date_contract DATETIME NULL,
  CAR_contract_D_Number VARCHAR(50) NULL,
  CAR_date_D_contract DATETIME NULL,
  CAR_Note LONGTEXT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE card_type (
  ID INT NOT NULL,
  cardType VARCHAR(255) NULL,
  shortTypeName CHAR(1) NULL,
  basic_card_type INT NULL,
  issueCardForStreet INT NULL,
  cardCount INT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE basic_period (
  ID INT NOT NULL,
  IDCardType INT NULL,
  basicPeriod VARCHAR(255) NULL,
  monthsCount INT NULL,
  CENA DECIMAL(12,2) NULL,
  ZAKLAD DECIMAL(12,2) NULL,
  DAN INT NULL,
  DPH DECIMAL(12,2) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE streets (
  ID INT NOT NULL,
  streetName VARCHAR(255) NULL,
  STR_CardLabel VARCHAR(255) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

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
  POZNAMKA LONGTEXT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE eet (
  uctenka_cislo VARCHAR(10) NULL,
  idkasa VARCHAR(50) NULL,
  idprovoz VARCHAR(50) NULL,
  fik VARCHAR(64) NULL,
  bkp VARCHAR(64) NULL,
  pkp TEXT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE user (
  ID INT NOT NULL,
  USER VARCHAR(50) NULL,
  PASS VARCHAR(50) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NULL,
  ZKRATKA VARCHAR(20) NULL,
  JMENO VARCHAR(100) NULL,
  SUPERVISOR INT NULL,
  DATUM DATETIME NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;

CREATE TABLE historiem (
  modul VARCHAR(50) NULL,
  pc VARCHAR(20) NULL,
  stredisko VARCHAR(50) NULL,
  datumcas DATETIME NULL,
  ipadr VARCHAR(45) NULL,
  computeruser VARCHAR(100) NULL,
  computername VARCHAR(255) NULL,
  mdatumcas DATETIME NULL,
  mverze VARCHAR(30) NULL,
  misto VARCHAR(50) NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_czech_ci;
